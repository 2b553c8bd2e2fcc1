/*
 * Keeps the process's one recorder behind a function-local static: the first request makes and
 * initialises it, swapping in the null recorder when it is not ready, and a reset closes and drops
 * it, so references taken earlier no longer hold.
 */
#include "Platform/burn/DiscRecorder.h"

#include "Platform/burn/BurnRecorder.h"

#include <memory>

namespace {

std::unique_ptr<CDiscRecorder>& Recorder()
{
    static std::unique_ptr<CDiscRecorder> recorder;
    return recorder;
}

} // namespace

// Speeds run slowest first, so an index out of range takes the last one: with speeds 4, 8, 16 and
// index -1 the answer is 16. No selected drive gives 0.
int CDiscRecorder::SelectedSpeed() const
{
    if (m_selected < 0 || m_selected >= static_cast<int>(m_drives.size()))
        return 0;
    const std::vector<int>& speeds = m_drives[static_cast<std::size_t>(m_selected)].speeds;
    if (speeds.empty())
        return 0;
    if (m_speedIndex < 0 || m_speedIndex >= static_cast<int>(speeds.size()))
        return speeds.back();
    return speeds[static_cast<std::size_t>(m_speedIndex)];
}

void CDiscRecorder::SetVolumeName(const std::string& name) { m_volumeName = name.substr(0, 259); }

CDiscRecorder* CreateRecorder(int type)
{
    if (type == 1)
        return new CBurnRecorder;
    if (type == 0)
        return new CNullRecorder("burning is switched off");
    return nullptr;
}

CDiscRecorder& TheDiscRecorder()
{
    std::unique_ptr<CDiscRecorder>& recorder = Recorder();
    if (!recorder) {
        std::unique_ptr<CDiscRecorder> made(CreateRecorder(1));
        // Init's result is not read: the state flag decides below.
        made->Init();
        // A recorder that cannot burn answers as the null recorder, with its reason.
        if (!made->GetStateFlag())
            made = std::make_unique<CNullRecorder>(made->Reason());
        recorder = std::move(made);
    }
    return *recorder;
}

void ResetDiscRecorder()
{
    if (Recorder())
        Recorder()->Close();
    Recorder().reset();
}
