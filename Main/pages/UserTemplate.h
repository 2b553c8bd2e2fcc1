#pragma once

// The album templates users make: up to nine pictures in a grid on an 800 x 600 page, each a
// picture above up to three caption lines, all with one edge.

#include "Main/pages/AlbumTemplate.h"

#include <string>
#include <vector>

constexpr int kUserTemplateWidth = 800;
constexpr int kUserTemplateHeight = 600;
constexpr int kUserTemplateMaxFields = 3;
constexpr int kUserTemplateMaxPictures = 9;

// The slot of picture k of n on a W x H page: a grid of up to three columns (two for four
// pictures) of square-ish cells spread evenly.
SPageRect UserTemplateSlot(int k, int n, int width = kUserTemplateWidth, int height = kUserTemplateHeight);

// A typed picture count brought into 1 .. 9.
int ClampPictureCount(int count);

// The edge type of the dialog's choices: no edge, or that edge template drawn with its mask only,
// tinted with the colour or fading the picture.
int UserEdgeType(int edgeOn, int withoutColour, int edgeNumber);

// The template of those choices; only the first three fields are kept, and the name is cut to the
// template's 63 characters.
CAlbumTemplate BuildUserTemplate(const std::string& name, const std::string& background, int pictures,
                                 const std::vector<int>& fields, int edgeType, std::uint32_t edgeColour);
