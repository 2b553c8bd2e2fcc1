/*
 * Copies a font family by its name alone; the copy's status starts at kTextOk.
 */
#include "Main/effects/captions/CaptionText.h"

std::unique_ptr<CFontFamily> CFontFamily::Clone()
{
    if (!IsAvailable()) {
        lastStatus = kTextInvalidParameter;
        return nullptr;
    }
    return std::make_unique<CFontFamily>(name);
}
