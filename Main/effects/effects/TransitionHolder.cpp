/*
 * Holds one effect, which may be absent, and turns a time into the progress it draws at.
 */
#include "Main/effects/effects/TransitionHolder.h"

#include "Main/effects/effects/PictureEffect.h"

CTransitionHolder::CTransitionHolder(int type) : m_type(type), m_effect(CreatePictureEffect(type)) {}

CTransitionHolder::~CTransitionHolder() = default;

int CTransitionHolder::Apply(CImageBase* source, CImageBase* destination, std::uint32_t t)
{
    if (!source || !destination)
        return 0;
    // Without an effect the destination keeps its bytes, yet the call still returns 1.
    if (m_effect)
        m_effect->Apply(source, destination, EffectProgress(t, m_duration));
    return 1;
}

void CTransitionHolder::ResetTransition()
{
    if (m_effect)
        m_effect->Release();
}
