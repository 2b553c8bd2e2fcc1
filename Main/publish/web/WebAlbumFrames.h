#pragma once

// The strip album: one page "image%d.html" per picture, the picture large beside a strip of every
// thumbnail with its label; "index.html" is the first of them.

#include "Main/publish/web/WebAlbumWriter.h"

class CWebAlbumFrames : public CWebAlbumWriter
{
public:
    CWebAlbumFrames() : CWebAlbumWriter(0, eWebLayoutFrames) {}
    void SetOptions(const CWebTheme& theme) override;
    std::string GetStartPage() const override { return Folder() + "/index.html"; }

protected:
    bool WritePages() override;
    std::string StyleRules() const override;

private:
    std::string StripHtml(int current) const;
    std::string PicturePage(const CWebAlbumPicture& record, int n, int count, const std::string& strip) const;

    std::uint32_t m_stripColour = 0xCFD6E3;
    std::uint32_t m_stripTextColour = 0x000000;
    SWebFont m_stripFont{10, 0, "Tahoma"};
};
