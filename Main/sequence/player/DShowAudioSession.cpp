/*
 * Plays one sound file through a media graph, which Open makes if there is none yet. Open fits the
 * play range to the file and leaves the graph paused; PlayPause, Stop and Seek then drive the
 * graph and set `state` beside it. `start` and `length` have to be set before Open, which is where
 * they are checked against the duration.
 */
#include "Main/sequence/player/DShowAudioSession.h"

#include "Platform/media/FilterGraph.h"

#include <algorithm>
#include <cstring>

long VolumeToAttenuation(int volume)
{
    const double v = std::clamp(volume, 0, 100);
    const double quiet = (100.0 - v) / 100.0;
    // The cube makes the upper half of the scale gentle: 50 gives 0.125 x -10000 = -1250 (-12.5
    // dB), while 0 gives -10000.
    return static_cast<long>(quiet * quiet * quiet * -10000.0);
}

CDShowAudioSession::CDShowAudioSession() = default;

CDShowAudioSession::~CDShowAudioSession() = default;

HRESULT CDShowAudioSession::Create()
{
    m_graph = CFilterGraph::Create();
    return m_graph ? S_OK : E_FAIL;
}

HRESULT CDShowAudioSession::Open(const char* path)
{
    if (!path)
        return E_POINTER;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder name, so "a.b/song" has no extension.
    if (!dot || (slash && dot < slash))
        return E_INVALIDARG;
    if (!m_graph && FAILED(Create()))
        return E_FAIL;
    if (HRESULT hr = m_graph->RenderFile(path); FAILED(hr))
        return hr;
    m_path = path;
    STREAM_TIME duration = 0;
    m_graph->GetDuration(&duration);
    if (length <= 0)
        length = duration;
    // A length of 0 is the whole duration by now; with start at 2 s in an 8 s file this cuts it to
    // 6 s.
    if (start + length > duration)
        length = duration - start;
    m_graph->SetPositions(start, start + length);
    m_graph->Stop();
    m_graph->Pause();
    state = 1;
    return S_OK;
}

HRESULT CDShowAudioSession::PlayPause()
{
    if (!m_graph)
        return E_FAIL;
    if (state == 2) {
        m_graph->Pause();
        state = 1;
    } else {
        m_graph->Run();
        state = 2;
    }
    return S_OK;
}

HRESULT CDShowAudioSession::Stop()
{
    if (!m_graph || (state != 1 && state != 2))
        return S_OK;
    m_graph->Stop();
    // The graph ends up paused at the start, yet state stays 0; PlayPause runs it from either
    // state.
    state = 0;
    m_graph->SetPositions(start, -1);
    m_graph->Pause();
    return S_OK;
}

int CDShowAudioSession::CheckCompleted()
{
    if (!IsRunning() || !m_graph)
        return 1;
    long code = 0;
    if (m_graph->GetEvent(&code) != S_OK)
        return 0;
    return code == EC_COMPLETE ? 1 : 0;
}

HRESULT CDShowAudioSession::Seek(STREAM_TIME t)
{
    if (!m_graph)
        return E_FAIL;
    if (t > 0 && !(m_graph->GetCapabilities() & AM_SEEKING_CanSeekAbsolute))
        return E_FAIL;
    m_graph->Stop();
    const HRESULT hr = m_graph->SetPositions(start + t, -1);
    m_graph->Pause();
    state = 1;
    return hr;
}

HRESULT CDShowAudioSession::SetVolume(int volume)
{
    if (!m_graph)
        return E_FAIL;
    return m_graph->PutVolume(VolumeToAttenuation(volume));
}

void CDShowAudioSession::Release()
{
    m_graph.reset();
    state = 0;
}
