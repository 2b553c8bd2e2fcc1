// Draws the web album template sets into a program folder's "WebTemplate": the common buttons of
// the thumbnail-page albums ("style_thumb/Common": previous, next, stop, play, close and the spacer
// "x.gif"), the own back and next buttons of every theme without UseStandard in "Theme.cfg"
// ("style_thumb/<Name with - for blanks>/<that>Back_normal.jpg", "Next_normal.jpg") and the
// buttons of the frames album ("style_film"). The text files beside them (Theme.cfg,
// StyleThumb.js) are copied by the build.
//
//     webart <WebTemplate folder> <Theme.cfg>

#include "Main/publish/web/WebTheme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

bool g_failed = false;

enum eGlyph
{
    eGlyphBack,
    eGlyphNext,
    eGlyphPause,
    eGlyphPlay,
    eGlyphClose,
};

// A rounded button with a soft vertical gradient and a white glyph.
QImage Button(int w, int h, QColor top, QColor bottom, QColor page, eGlyph glyph, const QString& label)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(page);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 4.0, h / 4.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double s = h * 0.32, cy = h / 2.0;
    const double cx = label.isEmpty() ? w / 2.0 : (glyph == eGlyphBack ? h * 0.55 : w - h * 0.55);
    QPainterPath path;
    switch (glyph) {
    case eGlyphBack:
        path.moveTo(cx - s, cy), path.lineTo(cx + s * 0.8, cy - s), path.lineTo(cx + s * 0.8, cy + s);
        break;
    case eGlyphNext:
    case eGlyphPlay:
        path.moveTo(cx + s, cy), path.lineTo(cx - s * 0.8, cy - s), path.lineTo(cx - s * 0.8, cy + s);
        break;
    case eGlyphPause:
        path.addRect(cx - s, cy - s, s * 0.7, 2 * s);
        path.addRect(cx + s * 0.3, cy - s, s * 0.7, 2 * s);
        break;
    case eGlyphClose:
        p.setPen(QPen(Qt::white, h * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx - s, cy - s), QPointF(cx + s, cy + s));
        p.drawLine(QPointF(cx - s, cy + s), QPointF(cx + s, cy - s));
        break;
    }
    p.drawPath(path);
    if (!label.isEmpty()) {
        QFont font("DejaVu Sans");
        font.setPixelSize(h * 45 / 100);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRectF text = glyph == eGlyphBack ? QRectF(h, 0, w - h - 6, h) : QRectF(6, 0, w - h - 6, h);
        p.drawText(text, Qt::AlignCenter, label);
    }
    return img;
}

void Save(const QImage& img, const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    if (!img.save(QString::fromStdString(file.string()), "JPG", 92)) {
        std::fprintf(stderr, "webart: cannot write %s\n", file.string().c_str());
        g_failed = true;
    }
}

// A transparent 1 x 1 GIF: the spacer that keeps a missing button's room.
void SaveSpacer(const std::filesystem::path& file)
{
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF,
                                         0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C,
                                         0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    static_assert(sizeof kGif == 43);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    g_failed |= !out;
}

struct SThemeInk
{
    QColor top, bottom, page;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: webart <WebTemplate folder> <Theme.cfg>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::filesystem::path root(argv[1]);
    const QColor blueTop(96, 140, 196), blueBottom(44, 86, 146), white(255, 255, 255);

    const std::filesystem::path common = root / "style_thumb" / "Common";
    Save(Button(40, 28, blueTop, blueBottom, white, eGlyphBack, {}), common / "previous.jpg");
    Save(Button(40, 28, blueTop, blueBottom, white, eGlyphNext, {}), common / "next.jpg");
    Save(Button(40, 28, blueTop, blueBottom, white, eGlyphPause, {}), common / "stop.jpg");
    Save(Button(40, 28, blueTop, blueBottom, white, eGlyphPlay, {}), common / "play.jpg");
    Save(Button(40, 28, QColor(214, 96, 80), QColor(160, 52, 40), white, eGlyphClose, {}), common / "close.jpg");
    SaveSpacer(common / "x.gif");

    const std::filesystem::path film = root / "style_film";
    const QColor filmTop(120, 132, 150), filmBottom(70, 82, 100), strip(207, 214, 227);
    Save(Button(40, 28, filmTop, filmBottom, strip, eGlyphBack, {}), film / "previous.jpg");
    Save(Button(40, 28, filmTop, filmBottom, strip, eGlyphNext, {}), film / "next.jpg");
    std::filesystem::create_directories(film);
    SaveSpacer(film / "x.gif");

    // The own buttons, in a colour per theme, drawn over the page colour of the album.
    const SThemeInk inks[] = {{QColor(150, 110, 70), QColor(104, 70, 40), QColor(0, 0, 0)},
                              {QColor(84, 150, 96), QColor(44, 104, 58), QColor(0, 0, 0)},
                              {QColor(150, 96, 160), QColor(98, 54, 112), QColor(0, 0, 0)}};
    const std::vector<CWebTheme> themes = LoadWebThemes(argv[2], {}, {}, {}, 0, 0);
    int own = 0;
    for (const CWebTheme& theme : themes) {
        if (theme.useStandard)
            continue;
        const SThemeInk& ink = inks[own++ % 3];
        const std::string folder = ThemeFolderName(theme.name);
        Save(Button(76, 28, ink.top, ink.bottom, ink.page, eGlyphBack, "Back"), root / "style_thumb" / folder / (folder + "Back_normal.jpg"));
        Save(Button(76, 28, ink.top, ink.bottom, ink.page, eGlyphNext, "Next"), root / "style_thumb" / folder / (folder + "Next_normal.jpg"));
    }
    if (themes.empty()) {
        std::fprintf(stderr, "webart: no theme in %s\n", argv[2]);
        g_failed = true;
    }
    return g_failed ? 1 : 0;
}
