// Draws the art album's product data into a program folder: the page backgrounds ("Template/*.jp"),
// the edge templates ("EdgeTemplate0/%03d_color.jp" and "_mask.jp"), the icon sets "Edge" and
// "Theme" (Icons0) and the page popup's frame ("UI0/artAlbumThumbnail.jp" and its mask).
//
//     albumart <program folder> <VuzaRud.cfg>
//
// An edge mask's value m chooses per pixel (the edge cache composes): 0 the page, 1-126 the page
// tinted toward the colour picture, 127-129 the colour picture, 130-254 the colour blending into the
// photo, 255 the photo.

#include "Main/pages/AlbumTemplate.h"
#include "Tools/skin/SkinArtFiles.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// Paints each picture in memory and hands it to the Save helpers, which work folder by folder
// under the program folder. A save that fails only sets g_failed, so the run goes on and main
// reports it in the exit code at the end. The order in main matters: the backgrounds must be on
// disk before the theme pictures, because ThemePicture loads a template's background back from the
// Template folder. An edge's place in the list from Edges() is both its file number and its
// position in the "Edge" icon set.
bool g_failed = false;

// ---- backgrounds

QImage Paper(int w, int h, QColor base, QColor grain, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps, so a seed gives the same grain on each run. Four bits of
            // the state become a noise of -8 to 7, added equally to red, green and blue so that it
            // changes brightness and not hue.
            s = s * 1103515245u + 12345u;
            const int n = static_cast<int>((s >> 16) & 15) - 8;
            const double v = 0.5 + 0.5 * std::sin(x * 0.05 + std::sin(y * 0.02) * 3);
            // The wave moves a channel at most a quarter of the way to the grain colour. With base
            // 246, grain 214 and v = 1 that is 246 - 8 = 238, and the noise then makes it 230 to
            // 245. The clamp keeps bright bases from running past 255.
            auto mix = [&](int a, int b) { return std::clamp(static_cast<int>(a + (b - a) * v * 0.25) + n, 0, 255); };
            img.setPixel(x, y, qRgb(mix(base.red(), grain.red()), mix(base.green(), grain.green()), mix(base.blue(), grain.blue())));
        }
    return img;
}

// A vertical blend with a round glow at the upper right. The glow ends in its own colour at alpha
// 0, so it fades without a change of hue, and beyond its radius that last, transparent colour
// leaves the page as it was.
QImage Gradient(int w, int h, QColor top, QColor bottom, QColor glow)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    QRadialGradient r(w * 0.75, h * 0.2, w * 0.6);
    r.setColorAt(0, glow);
    r.setColorAt(1, QColor(glow.red(), glow.green(), glow.blue(), 0));
    p.fillRect(img.rect(), r);
    return img;
}

QImage Leaves(int w, int h)
{
    QImage img = Gradient(w, h, QColor(226, 236, 214), QColor(188, 208, 172), QColor(255, 255, 240, 160));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    unsigned s = 7;
    for (int i = 0; i < 60; ++i) {
        s = s * 1103515245u + 12345u;
        const double x = (s >> 8) % w, y = (s >> 4) % h;
        // Each leaf moves the origin to its own centre and turns there. Without the save and
        // restore the shifts and turns would add up from leaf to leaf.
        p.save();
        p.translate(x, y);
        p.rotate((s >> 12) % 360);
        p.setPen(Qt::NoPen);
        // Alpha 60 lets the page and overlapping leaves show through.
        p.setBrush(QColor(120 + static_cast<int>(s % 40), 160, 100, 60));
        p.drawEllipse(QRectF(-18, -7, 36, 14));
        p.restore();
    }
    return img;
}

QImage Stars(int w, int h)
{
    QImage img = Gradient(w, h, QColor(18, 26, 60), QColor(40, 58, 104), QColor(120, 140, 220, 90));
    QPainter p(&img);
    unsigned s = 3;
    for (int i = 0; i < 240; ++i) {
        s = s * 1103515245u + 12345u;
        // Red and green get 160 to 249 while blue stays at 255, so the stars vary in brightness
        // but keep a blue tint.
        const int c = 160 + static_cast<int>(s % 90);
        p.setPen(QColor(c, c, 255));
        p.drawPoint(static_cast<int>((s >> 8) % w), static_cast<int>((s >> 3) % h));
    }
    return img;
}

// ---- edges

struct SEdge
{
    const char* name;
    // SaveEdge also picks the picture size by it: 300 x 400 for 0, 400 x 300 for the others.
    int kind;  // 0: inset picture area, templates portrait; other: the whole rectangle
    int value; // kind 0: inset per 200 of the shorter side
    // The mask value and the colour of a pixel at distance d from the nearest border (x, y, w, h too).
    std::function<void(int x, int y, int w, int h, int* m, QRgb* c)> pixel;
};

// Gives 0 on the outermost pixels and grows inward; in a 300 x 400 picture (5, 200) gives 5 and
// the middle gives 149.
int Border(int x, int y, int w, int h) { return std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y)); }

// A frame: a soft shadow `shadow` wide, a solid band to `frame`, a blend into the photo to `blend`.
SEdge Frame(const char* name, int shadow, int frame, int blend, QRgb band, QRgb shade)
{
    // Turns the frame's depth in pixels on the 300 pixel side into the per-200 inset, rounded
    // down: a blend of 23 gives 4600 / 300 = 15.
    const int value = blend * 200 / 300;
    // The lambda copies the widths and colours because it outlives this call. For shadow 6 the
    // mask rises from 1 at the rim to 105 at d = 5, so the shade deepens toward the band. For
    // frame 20 and blend 23 it then runs 130, 171, 212 and reaches 255 at d = 23. A shadow of 0
    // never enters the first branch, so nothing is divided by it.
    return {name, 0, value, [=](int x, int y, int w, int h, int* m, QRgb* c) {
                const int d = Border(x, y, w, h);
                if (d < shadow) {
                    *m = 1 + d * 125 / shadow;
                    *c = shade;
                } else if (d < frame) {
                    *m = 128;
                    *c = band;
                } else if (d < blend) {
                    *m = 130 + (d - frame) * 124 / std::max(1, blend - frame);
                    *c = band;
                } else {
                    *m = 255;
                    *c = band;
                }
            }};
}

// Inserting or removing an edge anywhere but at the end renumbers the files and icon entries after
// it.
std::vector<SEdge> Edges()
{
    std::vector<SEdge> edges;
    edges.push_back(Frame("White frame", 6, 20, 23, qRgb(250, 250, 246), qRgb(30, 30, 30)));
    edges.push_back(Frame("Black frame", 4, 14, 16, qRgb(20, 20, 20), qRgb(60, 60, 60)));
    // No band at all: white gives way to the photo over 40 pixels, with 130 at the rim, 192 at d =
    // 20 and 255 from d = 40. The inset is 0 because the photo reaches the border.
    edges.push_back({"Soft fade", 0, 0, [](int x, int y, int w, int h, int* m, QRgb* c) {
                         const int d = Border(x, y, w, h);
                         *m = d >= 40 ? 255 : 130 + d * 124 / 40;
                         *c = qRgb(255, 255, 255);
                     }});
    edges.push_back({"Rounded", 0, 10, [](int x, int y, int w, int h, int* m, QRgb* c) {
                         const int r = 36;
                         // The nearest point of the rectangle that lies r inside the picture. The
                         // distance to it, less r, is the distance from the rounded outline: the
                         // corner pixel (0, 0) is about 50.9 from (36, 36), so it is 14.9 outside,
                         // while (0, 200) is exactly on the outline.
                         const int cx = std::clamp(x, r, w - 1 - r), cy = std::clamp(y, r, h - 1 - r);
                         const double out = std::hypot(x - cx, y - cy) - r; // > 0 outside the rounded box
                         const int d = static_cast<int>(-out);
                         *c = qRgb(248, 240, 222);
                         // Only the corners fall outside and show the page. Inside come a band of
                         // 14 pixels, two blending pixels (130 and 190) and the photo. The inset
                         // of 10 follows Frame's sum: 16 * 200 / 300.
                         if (out > 0)
                             *m = 0;
                         else if (d < 14)
                             *m = 128;
                         else if (d < 16)
                             *m = 130 + (d - 14) * 60;
                         else
                             *m = 255;
                     }});
    edges.push_back(Frame("Thin line", 0, 4, 5, qRgb(240, 240, 240), qRgb(0, 0, 0)));
    edges.push_back({"Torn paper", 1, 0, [](int x, int y, int w, int h, int* m, QRgb* c) {
                         // Three sines of different pitch give an uneven offset between -3 and 15
                         // that repeats on each run. Where it is large the paper is torn away up
                         // to 15 pixels deep; where it is negative the paper reaches the rim.
                         const double wobble = 6 + 4 * std::sin(x * 0.21) + 3 * std::sin(y * 0.37) + 2 * std::sin((x + y) * 0.9);
                         const int d = Border(x, y, w, h) - static_cast<int>(wobble);
                         *c = qRgb(252, 250, 244);
                         *m = d < 0 ? 0 : d < 12 ? 128 : d < 14 ? 200 : 255;
                     }});
    edges.push_back(Frame("Gold", 3, 16, 19, qRgb(204, 164, 72), qRgb(90, 70, 20)));
    edges.push_back({"Shadow", 0, 6, [](int x, int y, int w, int h, int* m, QRgb* c) {
                         // The photo with a shadow below and to the right.
                         const int px = w - 14, py = h - 14;
                         *c = qRgb(20, 20, 20);
                         // In a 300 x 400 picture the photo covers 2 to 285 across. The shadow
                         // starts 10 pixels in from the top and left, so it looks shifted, and
                         // fades from 110 next to the photo to 6 at the far edge, 13 pixels out.
                         // Staying below 127 keeps it a tint over the page.
                         if (x < px && y < py && x >= 2 && y >= 2)
                             *m = 255;
                         else if (x >= 10 && y >= 10)
                             *m = std::max(1, 110 - 8 * std::max(x - px, y - py));
                         else
                             *m = 0;
                     }});
    return edges;
}

// Writes the edge's colour and mask pictures, then fills preview, which must not be null, with a
// menu picture 48 high: 36 wide for kind 0, 64 wide otherwise.
void SaveEdge(const std::string& folder, int number, const SEdge& edge, QImage* preview)
{
    const int w = edge.kind == 0 ? 300 : 400, h = edge.kind == 0 ? 400 : 300;
    QImage mask(w, h, QImage::Format_RGB32), colour(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int m = 0;
            QRgb c = 0;
            edge.pixel(x, y, w, h, &m, &c);
            mask.setPixel(x, y, qRgb(m, m, m));
            colour.setPixel(x, y, c);
        }
    char name[32];
    // Number 0 gives "000_color" and "000_mask"; the shared number is what pairs the two files.
    std::snprintf(name, sizeof name, "%03d_color", number);
    g_failed |= !SaveJpPicture(folder, name, colour, 100);
    std::snprintf(name, sizeof name, "%03d_mask", number);
    g_failed |= !SaveJpPicture(folder, name, mask, 100);

    // The menu picture: the edge around a grey photo on white.
    QImage icon(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The three channels of the mask are equal, so red alone gives the value.
            const int m = qRed(mask.pixel(x, y));
            const QRgb c = colour.pixel(x, y), t = qRgb(255, 255, 255), p = qRgb(120, 150, 190);
            auto mix = [](int a, int b, int k, int d) { return a + (b - a) * k / d; };
            int r, g, b;
            // Imitates the mask rules from the file's head with white as the page. A shade of 30
            // at m = 60 gives 255 - 225 * 60 / 128 = 150; above 129 the photo's share is (m - 128)
            // / 128, so 192 is an even mix. Values from 250 up count as pure photo.
            if (m == 0 || m >= 250)
                r = qRed(m ? p : t), g = qGreen(m ? p : t), b = qBlue(m ? p : t);
            else if (m < 127)
                r = mix(qRed(t), qRed(c), m, 128), g = mix(qGreen(t), qGreen(c), m, 128), b = mix(qBlue(t), qBlue(c), m, 128);
            else if (m < 130)
                r = qRed(c), g = qGreen(c), b = qBlue(c);
            else
                r = mix(qRed(c), qRed(p), m - 128, 128), g = mix(qGreen(c), qGreen(p), m - 128, 128), b = mix(qBlue(c), qBlue(p), m - 128, 128);
            icon.setPixel(x, y, qRgb(r, g, b));
        }
    *preview = icon.scaled(w * 48 / h, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- theme pictures: the template's slots over its background

QImage ThemePicture(const CAlbumTemplate& t, const std::string& templateFolder)
{
    QImage page(t.width, t.height, QImage::Format_RGB32);
    // Stays visible when the background cannot be loaded, so the theme still gets a picture.
    page.fill(Qt::white);
    QPainter p(&page);
    QImage bg(QString::fromStdString(templateFolder + "/" + t.background), "JPG");
    if (!bg.isNull())
        p.drawImage(page.rect(), bg);
    for (const auto& slot : t.slotList) {
        const SPageRect r = slot->GetPictureRect();
        // A slot with the kEdgeNone bit is filled in the photo colour right to its border; the
        // others keep a pale rim 12 pixels wide. Later slots cover earlier ones where they
        // overlap.
        p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), (slot->edgeType & kEdgeNone) ? QColor(110, 140, 180) : QColor(250, 250, 250));
        p.fillRect(QRect(r.left + 12, r.top + 12, r.Width() - 24, r.Height() - 24), QColor(110, 140, 180));
    }
    p.end();
    // The page is forced to 64 x 48: a 4:3 page keeps its shape, others are squeezed.
    return page.scaled(64, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- the page popup's frame: a photo corner band with a hole where the page thumbnail goes

void SavePopupFrame(const std::string& ui)
{
    const int w = 150, h = 24;
    QImage frame(w, h, QImage::Format_RGB32), mask(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(92, 128, 160));
    g.setColorAt(1, QColor(60, 92, 124));
    p.fillRect(frame.rect(), g);
    p.setPen(QColor(210, 225, 240));
    p.drawLine(0, h - 1, w, h - 1);
    p.end();
    mask.fill(Qt::white);
    g_failed |= !SaveJpPicture(ui, "artAlbumThumbnail", frame, 95);
    g_failed |= !SaveJpPicture(ui, "artAlbumThumbnail_mask", mask, 95);
}

// ---- the template chooser's bar: "Theme", "Edge" and "Del" over a light band

QImage ChooserBar(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(247, 249, 252));
    g.setColorAt(1, QColor(229, 235, 242));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(184, 198, 215));
    p.drawLine(0, h - 1, w, h - 1);
    return image;
}

// Faces: 0 normal, 1 under the mouse, 2 pressed, 3 disabled.
QImage ChooserButton(const QImage& bar, int x, int y, int w, int h, int face, const char* label)
{
    // Starting from the piece of the bar under the button makes the normal and disabled faces,
    // which get no box, blend into the bar. The position must therefore be the one where the
    // button will stand.
    QImage image = bar.copy(x, y, w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (face == 1 || face == 2) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, face == 2 ? QColor(176, 198, 222) : QColor(255, 255, 255));
        g.setColorAt(1, face == 2 ? QColor(208, 221, 236) : QColor(226, 235, 246));
        p.setBrush(g);
        p.setPen(QPen(face == 2 ? QColor(122, 150, 184) : QColor(150, 178, 210), 1));
        // The half-pixel inset centres the one-pixel outline on the pixels, so it stays sharp and
        // is not cut off at the image's edge.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 4, 4);
    }
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(face == 3 ? QColor(158, 170, 184) : QColor(44, 60, 84));
    // A pressed label moves slightly down and right.
    const double shift = face == 2 ? 0.6 : 0;
    p.drawText(QRectF(shift, shift, w, h), Qt::AlignCenter, QString::fromUtf8(label));
    return image;
}

void SaveChooserArt(const std::string& ui)
{
    const QImage bar = ChooserBar(300, 34);
    g_failed |= !SaveUiPicture(ui, "artalbum_bar", bar);
    // The order must match ChooserButton's face numbers, since the index is passed as the face.
    const char* const faces[4] = {"_normal", "_highlight", "_down", "_disable"};
    const struct
    {
        // Names the files together with a face suffix, as in "artalbum_edge_down"; the label is
        // only the text drawn.
        const char* name;
        const char* label;
        // Buttons 92 wide at steps of 96 leave gaps of 4, and the last ends at 290 in the bar of
        // 300.
        int x;
    } buttons[] = {{"artalbum_theme", "Template", 6}, {"artalbum_edge", "Edge", 102}, {"artalbum_del", "Remove", 198}};
    for (const auto& b : buttons)
        for (int f = 0; f < 4; ++f)
            g_failed |= !SaveUiPicture(ui, std::string(b.name) + faces[f], ChooserButton(bar, b.x, 4, 92, 26, f, b.label));
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before label text is drawn with a font. It also takes Qt's own options out of
    // argc and argv, so the arguments are counted after it.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: albumart <program folder> <VuzaRud.cfg>\n");
        return 2;
    }
    const std::string root = argv[1];
    namespace fs = std::filesystem;
    const std::string templates = root + "/Template", edgesFolder = root + "/EdgeTemplate0", icons = root + "/Icons0",
                      ui = root + "/UI0";
    // Folders that already exist are fine; a failure here throws instead of setting g_failed.
    for (const std::string& f : {templates, edgesFolder, icons, ui})
        fs::create_directories(f);

    const int W = 800, H = 600;
    g_failed |= !SaveJpPicture(templates, "Paper", Paper(W, H, QColor(246, 240, 226), QColor(214, 198, 170), 11), 90);
    g_failed |= !SaveJpPicture(templates, "Linen", Paper(W, H, QColor(232, 232, 228), QColor(190, 196, 204), 5), 90);
    g_failed |= !SaveJpPicture(templates, "Sky", Gradient(W, H, QColor(132, 176, 222), QColor(226, 238, 248), QColor(255, 255, 255, 180)), 90);
    g_failed |= !SaveJpPicture(templates, "Night", Stars(W, H), 90);
    g_failed |= !SaveJpPicture(templates, "Leaves", Leaves(W, H), 90);

    std::vector<SIconSetEntry> edgeEntries;
    const std::vector<SEdge> edges = Edges();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        QImage preview;
        SaveEdge(edgesFolder, static_cast<int>(i), edges[i], &preview);
        edgeEntries.push_back({preview, edges[i].name, edges[i].kind, edges[i].value});
    }
    g_failed |= !SaveIconSetEntries(icons, "Edge", edgeEntries);

    std::vector<SIconSetEntry> themes;
    const STemplateCounts counts = ReadTemplateCounts(argv[2]);
    // Entry i of the "Theme" set stands for template i of the cfg file, so the order must be kept.
    for (int i = 0; i < counts.templateNumber; ++i) {
        CAlbumTemplate t;
        t.Read(argv[2], i);
        themes.push_back({ThemePicture(t, templates), t.name, 0, 0});
    }
    g_failed |= !SaveIconSetEntries(icons, "Theme", themes);
    SavePopupFrame(ui);
    SaveChooserArt(ui);
    return g_failed ? 1 : 0;
}
