#pragma once

// A sound file played by the platform's media graph, like the other preview players; what it shows
// is the music picture with the item's texts written in the window layer's fonts.

#include "Main/sequence/player/PreviewPlayers.h"

#include <memory>

class CMediaItem;
class CRasterImage;

class CMusicPreviewPlayer : public CGraphPreviewPlayer
{
public:
    CMusicPreviewPlayer(CMediaItem* item, IPlayerOwner* owner);
    ~CMusicPreviewPlayer() override;
    // The music picture with the item's comment and title written at its top, all along the play;
    // null when the picture cannot be read.
    std::unique_ptr<CRasterImage> CopyShownFrame() override;

private:
    std::unique_ptr<CRasterImage> m_picture;
};
