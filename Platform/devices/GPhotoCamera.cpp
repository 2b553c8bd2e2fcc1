/*
 * Wraps libgphoto2 to find cameras, open one, walk its folders and fetch or delete its files.
 * DetectCameras needs no object and yields the model and port that Open looks up in the library's
 * lists of drivers and ports. After a successful Open the camera handle in Impl serves the other
 * calls, which give nothing or fail without it. Both the in-memory and the byte-string fetch go
 * through the descriptor version of GetFile, so its size check holds for them too.
 */
#include "Platform/devices/GPhotoCamera.h"

#include <gphoto2/gphoto2.h>

#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the libgphoto2 types out of the header. The object owns all four pointers; a null `camera`
// means that none is open.
struct CGPhotoCamera::Impl
{
    GPContext* context = nullptr;
    Camera* camera = nullptr;
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
};

namespace {

constexpr const char* kFolderCamera = "Directory Browse";

// Splits the variable at ":" and skips empty parts, so "/a::/b" gives two cameras, "disk:/a" and
// "disk:/b". The loop ends because `pos` lands one past the size after the last part.
void AddFolderCameras(std::vector<SCameraPort>& cameras)
{
    const char* folders = std::getenv("TAVELOR_CAMERA_FOLDERS");
    if (!folders)
        return;
    std::string list = folders;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t end = list.find(':', pos);
        if (end == std::string::npos)
            end = list.size();
        if (end > pos)
            cameras.push_back({kFolderCamera, "disk:" + list.substr(pos, end - pos)});
        pos = end + 1;
    }
}

} // namespace

std::vector<SCameraPort> DetectCameras()
{
    std::vector<SCameraPort> cameras;
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    if (context && gp_list_new(&list) == GP_OK) {
        if (gp_camera_autodetect(list, context) >= GP_OK) {
            const int count = gp_list_count(list);
            for (int i = 0; i < count; ++i) {
                const char* model = nullptr;
                const char* port = nullptr;
                // The two pointers refer to text held by the list; they are copied into strings
                // here, before gp_list_free.
                if (gp_list_get_name(list, i, &model) == GP_OK && gp_list_get_value(list, i, &port) == GP_OK &&
                    model && port)
                    cameras.push_back({model, port});
            }
        }
        gp_list_free(list);
    }
    if (context)
        gp_context_unref(context);
    // Runs even when the library's own detection failed, so the folder cameras don't depend on it.
    AddFolderCameras(cameras);
    return cameras;
}

std::string CameraId(const SCameraPort& camera) { return camera.model + "\n" + camera.port; }

// Cuts at the first newline and demands text on both sides; `camera` is left untouched on failure.
// "Canon EOS 40D\nusb:001,004" is cut at 13, giving the model before it and the port after it.
bool ParseCameraId(const std::string& id, SCameraPort* camera)
{
    const std::size_t cut = id.find('\n');
    if (cut == std::string::npos || cut == 0 || cut + 1 >= id.size())
        return false;
    camera->model = id.substr(0, cut);
    camera->port = id.substr(cut + 1);
    return true;
}

CGPhotoCamera::CGPhotoCamera() : m_impl(new Impl) { m_impl->context = gp_context_new(); }

// The context goes last because gp_camera_exit still uses it.
CGPhotoCamera::~CGPhotoCamera()
{
    if (m_impl->camera) {
        gp_camera_exit(m_impl->camera, m_impl->context);
        gp_camera_free(m_impl->camera);
    }
    if (m_impl->abilities)
        gp_abilities_list_free(m_impl->abilities);
    if (m_impl->ports)
        gp_port_info_list_free(m_impl->ports);
    if (m_impl->context)
        gp_context_unref(m_impl->context);
    delete m_impl;
}

bool CGPhotoCamera::Open(const SCameraPort& camera, std::string* error, bool* busy)
{
    if (busy)
        *busy = false;
    // Shared way out of each failed step: it turns the code into text, tells a camera held
    // elsewhere from other errors, and frees the handle. `camera` must be null again, as a set
    // pointer means an open camera to the other methods. A null `error` or `busy` is allowed.
    auto fail = [&](int code) {
        if (error)
            *error = gp_result_as_string(code);
        if (busy)
            *busy = code == GP_ERROR_IO_USB_CLAIM || code == GP_ERROR_IO_LOCK || code == GP_ERROR_CAMERA_BUSY;
        if (m_impl->camera) {
            gp_camera_free(m_impl->camera);
            m_impl->camera = nullptr;
        }
        return false;
    };
    if (!m_impl->context || m_impl->camera)
        return fail(GP_ERROR_BAD_PARAMETERS);
    int result = gp_camera_new(&m_impl->camera);
    if (result < GP_OK)
        return fail(result);
    if (!m_impl->abilities) {
        if ((result = gp_abilities_list_new(&m_impl->abilities)) < GP_OK ||
            (result = gp_abilities_list_load(m_impl->abilities, m_impl->context)) < GP_OK)
            return fail(result);
    }
    // The lookup returns an index from 0 up or a negative error code, so comparing with GP_OK
    // tells them apart; the port lookup below works alike.
    const int model = gp_abilities_list_lookup_model(m_impl->abilities, camera.model.c_str());
    if (model < GP_OK)
        return fail(model);
    CameraAbilities abilities;
    if ((result = gp_abilities_list_get_abilities(m_impl->abilities, model, &abilities)) < GP_OK ||
        (result = gp_camera_set_abilities(m_impl->camera, abilities)) < GP_OK)
        return fail(result);
    if (!m_impl->ports) {
        if ((result = gp_port_info_list_new(&m_impl->ports)) < GP_OK ||
            (result = gp_port_info_list_load(m_impl->ports)) < GP_OK)
            return fail(result);
    }
    const int port = gp_port_info_list_lookup_path(m_impl->ports, camera.port.c_str());
    if (port < GP_OK)
        return fail(port);
    GPPortInfo info;
    if ((result = gp_port_info_list_get_info(m_impl->ports, port, &info)) < GP_OK ||
        (result = gp_camera_set_port_info(m_impl->camera, info)) < GP_OK)
        return fail(result);
    // Driver and port must be set before this call, as libgphoto2 would otherwise look for a
    // camera by itself.
    if ((result = gp_camera_init(m_impl->camera, m_impl->context)) < GP_OK)
        return fail(result);
    return true;
}

// Adds the folder's files first, then goes into its sub-folders. A folder that can't be listed
// adds nothing, and the walk goes on with the others.
void CGPhotoCamera::ListFolder(const std::string& folder, std::vector<SCameraFile>& out)
{
    CameraList* list = nullptr;
    if (gp_list_new(&list) < GP_OK)
        return;
    if (gp_camera_folder_list_files(m_impl->camera, folder.c_str(), list, m_impl->context) >= GP_OK) {
        const int count = gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (gp_list_get_name(list, i, &name) == GP_OK && name)
                out.push_back({folder, name});
        }
    }
    // The same list is used again for the sub-folders; without the reset the file names would
    // still be in it.
    gp_list_reset(list);
    std::vector<std::string> children;
    if (gp_camera_folder_list_folders(m_impl->camera, folder.c_str(), list, m_impl->context) >= GP_OK) {
        const int count = gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            // The root already ends in "/", so "DCIM" below it becomes "/DCIM" and not "//DCIM".
            if (gp_list_get_name(list, i, &name) == GP_OK && name)
                children.push_back(folder == "/" ? "/" + std::string(name) : folder + "/" + name);
        }
    }
    gp_list_free(list);
    // The sub-folder names were copied and the list freed beforehand, so no library list stays
    // allocated during the recursion.
    for (const std::string& child : children)
        ListFolder(child, out);
}

// An empty result can mean that no camera is open as well as that it holds no files.
std::vector<SCameraFile> CGPhotoCamera::ListFiles()
{
    std::vector<SCameraFile> files;
    if (m_impl->camera)
        ListFolder("/", files);
    return files;
}

bool CGPhotoCamera::GetFile(const SCameraFile& file, int fd)
{
    if (!m_impl->camera || fd < 0)
        return false;
    // The driver writes each chunk it reads straight into the file: no copy of the whole picture in
    // between (a memory CameraFile grows by reallocation with every chunk). It closes its own
    // descriptor when freed.
    const int handed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    CameraFile* data = nullptr;
    // Until the CameraFile exists the duplicate still belongs to this method, so this path closes
    // it.
    if (handed < 0 || gp_file_new_from_fd(&data, handed) < GP_OK) {
        if (handed >= 0)
            ::close(handed);
        return false;
    }
    bool ok = gp_camera_file_get(m_impl->camera, file.folder.c_str(), file.name.c_str(), GP_FILE_TYPE_NORMAL, data,
                                 m_impl->context) >= GP_OK;
    // Closes only the duplicate. `fd` refers to the same open file and stays open for the caller,
    // so fstat below sees what the driver wrote.
    gp_file_free(data);
    struct stat status{};
    ok = ok && ::fstat(fd, &status) == 0;
    CameraFileInfo info{};
    // A camera that gives no size leaves the result of the transfer to decide. When it lists 5000
    // bytes and the file has 4096, the fetch fails. The file's whole size is compared, which is
    // why `fd` must start out empty.
    if (ok && gp_camera_file_get_info(m_impl->camera, file.folder.c_str(), file.name.c_str(), &info,
                                      m_impl->context) >= GP_OK &&
        (info.file.fields & GP_FILE_INFO_SIZE))
        ok = static_cast<unsigned long long>(status.st_size) == static_cast<unsigned long long>(info.file.size);
    return ok;
}

int CGPhotoCamera::GetFileInMemory(const SCameraFile& file)
{
    const int fd = ::memfd_create("camera-file", MFD_CLOEXEC);
    if (fd >= 0 && !GetFile(file, fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CGPhotoCamera::GetFile(const SCameraFile& file, std::string* bytes)
{
    bytes->clear();
    const int fd = GetFileInMemory(file);
    if (fd < 0)
        return false;
    struct stat status{};
    bool ok = ::fstat(fd, &status) == 0;
    // An empty file skips the reading and still counts as fetched, with `bytes` empty.
    if (ok && status.st_size > 0) {
        bytes->resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        // pread takes explicit offsets because the driver's writing moved the offset that `fd`
        // shares with its duplicate. It may return less than asked, hence the loop; 0 before the
        // end counts as failure, or the loop would never finish.
        while (ok && done < bytes->size()) {
            const ssize_t got = ::pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
            ok = got > 0;
            done += ok ? static_cast<std::size_t>(got) : 0;
        }
    }
    ::close(fd);
    // A failed read leaves no partial picture behind.
    if (!ok)
        bytes->clear();
    return ok;
}

bool CGPhotoCamera::DeleteFile(const SCameraFile& file)
{
    return m_impl->camera &&
           gp_camera_file_delete(m_impl->camera, file.folder.c_str(), file.name.c_str(), m_impl->context) >= GP_OK;
}
