/*
 * Hands out the registered editing host, or one built-in object that keeps the values in memory
 * while none is registered, so callers need no null test. The pointer is borrowed and not deleted
 * here. Choices made in the built-in object are not copied to a host registered later.
 */
#include "Main/browser/edit/PictureEditHost.h"

namespace {

class CMemoryEditHost final : public IPictureEditHost
{
public:
    int FixIndex() const override { return m_fixIndex; }
    void SetFixIndex(int index) override { m_fixIndex = index; }
    int CropSize() const override { return m_cropSize; }
    void SetCropSize(int size) override { m_cropSize = size; }
    int FixType() const override { return m_fixType; }
    int FixDialogShown() const override { return m_dialogShown; }
    void SaveFixTypeChoice(int fixType, int dialogShown) override
    {
        m_fixType = fixType;
        m_dialogShown = dialogShown;
    }

private:
    int m_fixIndex = 0;
    int m_cropSize = 0;
    int m_fixType = 0;
    int m_dialogShown = 1;
};

CMemoryEditHost g_memoryHost;
IPictureEditHost* g_host = nullptr;

} // namespace

void SetPictureEditHost(IPictureEditHost* host) { g_host = host; }

IPictureEditHost* PictureEditHost() { return g_host ? g_host : &g_memoryHost; }
