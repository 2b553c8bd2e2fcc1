#include "Main/browser/dialogs/ExifInfoDlg.h"

#include "Main/library/metadata/ExifInfo.h"

namespace {

// A maker note or a comment can be tens of kilobytes; one entry never fills the box.
constexpr std::size_t kEntryCap = 256;

} // namespace

CExifInfoDlg::CExifInfoDlg(CWnd* parent) : CDialog(IDD_EXIF_INFO, parent) {}

int CExifInfoDlg::ShowText(std::string text)
{
    m_text = std::move(text);
    return DoModal();
}

BOOL CExifInfoDlg::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    SetDlgItemText(kExifInfoTextId, m_text.c_str());
    return result;
}

std::string MakeExifText(const char* path)
{
    std::unique_ptr<CExifInfo> exif = path ? CExifInfo::Load(path, nullptr) : nullptr;
    if (!exif || !exif->HasData())
        return {};
    std::string whole;
    exif->GetText(whole);
    std::string capped;
    std::size_t start = 0;
    while (start < whole.size()) {
        std::size_t end = whole.find('\n', start);
        if (end == std::string::npos)
            end = whole.size();
        std::string line = whole.substr(start, end - start);
        if (line.size() > kEntryCap) {
            // Cut on a character boundary of UTF-8.
            std::size_t cut = kEntryCap;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
                --cut;
            line = line.substr(0, cut) + "...";
        }
        capped += line;
        capped += '\n';
        start = end + 1;
    }
    return capped;
}
