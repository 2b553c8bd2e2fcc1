#include "Main/shell/app/PictureIndexer.h"

CPictureIndexer::~CPictureIndexer() { Stop(); }

bool CPictureIndexer::Start(Body body, Done done)
{
    if (m_running)
        return false;
    // A finished worker whose notice has not arrived yet is joined here (it has ended or is
    // about to), so that a thread object is never replaced while joinable.
    Join();
    m_running = true;
    m_run.store(1);
    const int number = ++m_runNumber;
    m_thread = std::thread([this, number, body = std::move(body), done = std::move(done)] {
        body(m_run);
        if (done)
            done(number);
    });
    return true;
}

void CPictureIndexer::Stop()
{
    m_run.store(0);
    Join();
    m_running = false;
}

bool CPictureIndexer::Finished(int runNumber)
{
    if (runNumber != m_runNumber || !m_running)
        return false;
    Join();
    m_running = false;
    return true;
}

void CPictureIndexer::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
