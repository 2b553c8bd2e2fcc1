// defaultskinart: draws the pictures of the program's default skin (the UI folder of language 0):
// the backgrounds of the main window's bars, panes and splitters, its buttons in their states, the
// logo, the popup menu pictures, the About picture and the program's icon. Written as ".UI" (BMP),
// ".jp" (JPEG) and, for the icon, ".png" files.
//   defaultskinart <output folder>

#include "Tools/skin/SkinArtFiles.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Paints the pictures of a user interface in memory with QPainter and writes them below the folder
// named on the command line. Band functions make the backgrounds; BandPiece takes from a band the
// rows on which a button will stand, the button functions lay a face, an icon and a label over
// them, and SaveSet runs such a function once per state and names the files. Icons are
// interchangeable drawing functions that receive a box and an ink, so one icon serves buttons of
// different sizes and colours. The Save functions share g_folder, which main fills before the
// first picture, and g_failed, which gathers failures for the exit code. main also creates the
// QGuiApplication before any text is drawn.
std::string g_folder;
// This flag is raised but not lowered again, so a picture that cannot be written does not stop the
// ones after it and still turns the exit code into 1 at the end of main.
bool g_failed = false;

// The palette: slate ink, one blue accent, and pale blue-greys for bars and panes.
const QColor kInk(44, 60, 84);
// Button functions swap the ink they hand to an icon for this one when the state is disabled, so
// an icon needs no disabled form of its own as long as it draws with the ink it is given.
const QColor kInkDisabled(158, 170, 184);
const QColor kAccent(52, 116, 196);
const QColor kAccentLight(120, 170, 226);
const QColor kBandTop(252, 253, 254);
const QColor kBandBottom(224, 231, 240);
const QColor kBandLine(166, 182, 202);
const QColor kToolTop(247, 249, 252);
const QColor kToolBottom(229, 235, 242);
const QColor kToolLine(184, 198, 215);
const QColor kPane(211, 224, 234);
const QColor kPaneEdge(176, 194, 212);
const QColor kTabStrip(226, 234, 242);

void Fail(const std::string& path)
{
    std::fprintf(stderr, "defaultskinart: cannot write %s\n", path.c_str());
    g_failed = true;
}

// The saver's result is negated because it returns false on failure. The |= keeps an earlier
// failure, where a plain assignment would let the next success wipe it out, and unlike || it still
// evaluates the right side, so saving goes on after a failure.
void SaveUi(const std::string& name, const QImage& image) { g_failed |= !SaveUiPicture(g_folder, name, image); }

void SaveJp(const std::string& name, const QImage& image) { g_failed |= !SaveJpPicture(g_folder, name, image, 92); }

// PNG keeps the alpha channel, which the transparent corners around the program icon need. QImage
// writes the file itself here, so the failure is reported through Fail instead of through a result
// folded into g_failed.
void SavePng(const std::string& name, const QImage& image)
{
    const std::string path = g_folder + "/" + name + ".png";
    if (!image.save(QString::fromStdString(path), "PNG"))
        Fail(path);
}

QImage Canvas(int w, int h, QColor fill)
{
    // The pixels of a new QImage are uninitialised, so the fill has to come before any painting.
    // Every background drawn on top of this may therefore leave gaps and still give a defined
    // colour there. The premultiplied format is the one QPainter blends into most directly.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void Vertical(QPainter& p, QRectF r, QColor top, QColor bottom)
{
    // The gradient is stretched over the height of the rectangle, so the colour of a row depends
    // on that height. Two bands match row for row only when they are made with the same height,
    // which is why a one-pixel-wide band used for buttons must have the height of the bar it
    // stands for.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// ---- Bands: the top bar, the tool bars of the panes, the status strip

// The top bar: light at the top, a white highlight line, a darker base line. Every picture that
// stands on it repeats its rows, so that buttons and the logo sit on it without seams.
QImage TopBand(int w, int h)
{
    QImage image = Canvas(w, h, kBandTop);
    QPainter p(&image);
    // The gradient stops one row short because the last row belongs to the base line. For a height
    // of 44 it covers rows 0 to 42 and the line is drawn in row 43. The white line then replaces
    // row 0 of the gradient, so both lines have to be painted after it.
    Vertical(p, QRectF(0, 0, w, h - 1), kBandTop, kBandBottom);
    p.setPen(Qt::white);
    p.drawLine(0, 0, w, 0);
    p.setPen(kBandLine);
    p.drawLine(0, h - 1, w, h - 1);
    return image;
}

QImage ToolBand(int w, int h, bool leftSeparator)
{
    QImage image = Canvas(w, h, kToolTop);
    QPainter p(&image);
    Vertical(p, QRectF(0, 0, w, h - 1), kToolTop, kToolBottom);
    p.setPen(kToolLine);
    p.drawLine(0, h - 1, w, h - 1);
    if (leftSeparator) {
        // The separator is a dark line in column 0 with a white one beside it, kept 7 pixels away
        // from both ends: rows 7 to 32 for a height of 40. BandPiece reads column 0, so a band
        // made with the separator must not serve as the background of buttons; they would repeat
        // the separator colour over their whole width.
        p.setPen(QColor(200, 211, 224));
        p.drawLine(0, 7, 0, h - 8);
        p.setPen(Qt::white);
        p.drawLine(1, 7, 1, h - 8);
    }
    return image;
}

QImage StatusBand(int w, int h)
{
    QImage image = Canvas(w, h, QColor(232, 237, 243));
    QPainter p(&image);
    // Here the line is at the top, where the strip meets what lies above it, so the gradient
    // starts at row 1 and runs down to the bottom edge.
    Vertical(p, QRectF(0, 1, w, h - 1), QColor(238, 242, 247), QColor(222, 229, 237));
    p.setPen(kBandLine);
    p.drawLine(0, 0, w, 0);
    return image;
}

// The rows of a band from `top` on, as the background of a picture standing there.
QImage BandPiece(const QImage& band, int top, int w, int h)
{
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    // Each row is filled with the colour that column 0 of the band has at that height, so a band
    // one pixel wide is enough and anything drawn further right in a wider band is not picked up.
    // Example: top 8 and height 28 on a band of 44 rows copy rows 8 to 35. Rows outside the band
    // are clamped to its first or last row, since pixelColor needs a valid position.
    for (int y = 0; y < h; ++y)
        p.fillRect(QRect(0, y, w, 1), band.pixelColor(0, std::clamp(top + y, 0, band.height() - 1)));
    return image;
}

// ---- Icons: drawn into a box in one ink

using Icon = std::function<void(QPainter&, QRectF, QColor)>;

QPen Stroke(QColor ink, double width = 1.7)
{
    // Round caps reach past the end points by half the pen width, so a line drawn with width 2 is
    // one pixel longer at both ends than its coordinates say. Icons that must stay inside their
    // box have to be inset by that much.
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

const Icon kImportIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2));
    // The brush has to be cleared because the painter arrives as ButtonFace left it: after a
    // pressed face its gradient brush is still set, and drawPath would fill the open tray below
    // with it.
    p.setBrush(Qt::NoBrush);
    const double cx = r.center().x();
    p.drawLine(QPointF(cx, r.top()), QPointF(cx, r.top() + r.height() * 0.58));
    p.drawPolyline(QPolygonF({QPointF(cx - 5, r.top() + r.height() * 0.38), QPointF(cx, r.top() + r.height() * 0.6),
                              QPointF(cx + 5, r.top() + r.height() * 0.38)}));
    // The tray is left open at the top: three sides from 62 percent of the height down to the
    // bottom and up again. The arrow head ends at 60 percent, so it points into the opening
    // without touching the sides.
    QPainterPath tray;
    tray.moveTo(r.left(), r.top() + r.height() * 0.62);
    tray.lineTo(r.left(), r.bottom());
    tray.lineTo(r.right(), r.bottom());
    tray.lineTo(r.right(), r.top() + r.height() * 0.62);
    p.drawPath(tray);
};

const Icon kSlideshowIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0, 1, 0, -3), 2.5, 2.5);
    QPainterPath play;
    // The screen's frame is inset 1 at the top and 3 at the bottom, which moves its middle up by
    // (1 - 3) / 2 = -1. The play triangle is centred on that middle rather than on the box, and
    // pushed half a pixel to the right.
    const QPointF c = r.center() + QPointF(0.5, -1);
    play.moveTo(c + QPointF(-3.5, -4.5));
    play.lineTo(c + QPointF(5, 0));
    play.lineTo(c + QPointF(-3.5, 4.5));
    play.closeSubpath();
    p.fillPath(play, ink);
    p.drawLine(QPointF(r.center().x() - 4, r.bottom()), QPointF(r.center().x() + 4, r.bottom()));
};

const Icon kStoryboardIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF strip = r.adjusted(0, 3, 0, -3);
    p.drawRoundedRect(strip, 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 4; ++i) {
        // Four film holes are spread evenly between points 2.5 pixels inside the strip's ends. In
        // a box 18 wide the step is 13 / 3, so the holes are centred at about 2.5, 6.8, 11.2 and
        // 15.5; the same positions serve the upper and the lower row.
        const double x = strip.left() + 2.5 + i * (strip.width() - 5) / 3.0;
        p.drawRect(QRectF(x - 1, strip.top() + 1.5, 2, 2));
        p.drawRect(QRectF(x - 1, strip.bottom() - 3.5, 2, 2));
    }
    // The two frames use the same ink at alpha 90, so they come out as a paler tint of whatever
    // ink was passed and also follow the disabled colour.
    p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 90));
    p.drawRect(QRectF(strip.left() + 2, strip.top() + 5, strip.width() / 2 - 3, strip.height() - 10));
    p.drawRect(QRectF(strip.center().x() + 1, strip.top() + 5, strip.width() / 2 - 3, strip.height() - 10));
};

const Icon kShowLeftIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0, 1, 0, -1), 2, 2);
    p.fillRect(QRectF(r.left() + 1, r.top() + 2, r.width() * 0.33, r.height() - 4), ink);
};

const Icon kShowInfoIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0, 1, 0, -1), 2, 2);
    p.fillRect(QRectF(r.left() + 1, r.top() + r.height() * 0.58, r.width() - 2, r.height() * 0.42 - 2), ink);
};

const Icon kMenuIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2.2));
    for (int i = 0; i < 3; ++i) {
        // The first and last bars stay 2 pixels inside the box and the middle one falls halfway.
        // In the 14 pixel box of a 28 pixel button they are at 2, 7 and 12.
        const double y = r.top() + 2 + i * (r.height() - 4) / 2.0;
        p.drawLine(QPointF(r.left() + 1, y), QPointF(r.right() - 1, y));
    }
};

const Icon kBrowseIcon = [](QPainter& p, QRectF r, QColor ink) {
    // Two squares and a gap of 3 pixels fill the width, so a box of 14 gives squares of 5.5.
    // Below, i % 2 picks the column and i / 2 the row; both are integer operations, so i = 3 lands
    // at column 1, row 1. The rows use the same step, so the box is expected to be square.
    const double s = (r.width() - 3) / 2;
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(r.left() + (i % 2) * (s + 3), r.top() + (i / 2) * (s + 3), s, s), ink);
};

const Icon kEditIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath pen;
    pen.moveTo(r.left() + 1, r.bottom() - 1);
    pen.lineTo(r.left() + 2.5, r.bottom() - 5.5);
    pen.lineTo(r.right() - 4, r.top() + 1);
    pen.lineTo(r.right() - 1, r.top() + 4);
    pen.lineTo(r.left() + 5.5, r.bottom() - 2.5);
    pen.closeSubpath();
    p.fillPath(pen, ink);
};

const Icon kSortIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2));
    for (int i = 0; i < 3; ++i) {
        // The lines stand 5 pixels apart whatever the box size and grow by 2.5 pixels: 5, 7.5 and
        // 10 long. The last one is 12 pixels below the top, which fits the 14 pixel box of a 28
        // pixel button; a smaller box would let it run out at the bottom.
        const double y = r.top() + 2 + i * 5;
        p.drawLine(QPointF(r.left(), y), QPointF(r.left() + 5 + i * 2.5, y));
    }
    const double x = r.right() - 2;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom() - 1));
    p.drawPolyline(QPolygonF({QPointF(x - 3.5, r.bottom() - 4.5), QPointF(x, r.bottom() - 1), QPointF(x + 3.5, r.bottom() - 4.5)}));
};

const Icon kSelectAllIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPen dash(ink, 1.4, Qt::DashLine);
    // Dash lengths count in pen widths, not pixels, so a pattern of 2 and 2 with a pen of 1.4
    // gives dashes and gaps of 2.8 pixels. A change of the pen width changes the dashes too.
    dash.setDashPattern({2, 2});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Stroke(ink, 2));
    p.drawPolyline(QPolygonF({QPointF(r.left() + 3, r.center().y()), QPointF(r.center().x() - 0.5, r.bottom() - 3.5),
                              QPointF(r.right() - 3, r.top() + 3.5)}));
};

void Lens(QPainter& p, QRectF r, QColor ink)
{
    p.setPen(Stroke(ink, 2));
    p.setBrush(Qt::NoBrush);
    // The glass takes 68 percent of the box from its top left corner. The zoom icons put their
    // sign at 34 percent, which is the middle of this circle, so the two numbers have to be
    // changed together.
    const QRectF lens(r.left(), r.top(), r.width() * 0.68, r.height() * 0.68);
    p.drawEllipse(lens);
    p.setPen(Stroke(ink, 2.6));
    // The corner of the circle's bounding rectangle lies outside the circle, so the handle starts
    // a little inside that corner to meet the rim. It ends half a pixel before the corner of the
    // box because of the round cap.
    p.drawLine(lens.bottomRight() - QPointF(1.2, 1.2), r.bottomRight() - QPointF(0.5, 0.5));
}

const Icon kSearchIcon = [](QPainter& p, QRectF r, QColor ink) { Lens(p, r, ink); };

const Icon kZoomInIcon = [](QPainter& p, QRectF r, QColor ink) {
    Lens(p, r, ink);
    // Half of the 68 percent that Lens uses for the glass, which gives the centre of the circle
    // for the two strokes of the plus sign.
    const QPointF c(r.left() + r.width() * 0.34, r.top() + r.height() * 0.34);
    p.setPen(Stroke(ink, 1.6));
    p.drawLine(c - QPointF(2.6, 0), c + QPointF(2.6, 0));
    p.drawLine(c - QPointF(0, 2.6), c + QPointF(0, 2.6));
};

const Icon kZoomOutIcon = [](QPainter& p, QRectF r, QColor ink) {
    Lens(p, r, ink);
    const QPointF c(r.left() + r.width() * 0.34, r.top() + r.height() * 0.34);
    p.setPen(Stroke(ink, 1.6));
    p.drawLine(c - QPointF(2.6, 0), c + QPointF(2.6, 0));
};

// The tips panel's stop button: a square, as a player's stop.
const Icon kStopIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 1.5, 1.5);
};

// The tips panel's bullets: a small round dot.
const Icon kBulletIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The radius is fixed instead of taken from the box, because the box may be almost nothing: a
    // 16 pixel IconButton leaves a box of 2 by 2 around its centre. Only the centre of the box
    // matters here.
    p.drawEllipse(r.center(), 3.0, 3.0);
};

const Icon kDeleteIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(r.left(), r.top() + 2.5), QPointF(r.right(), r.top() + 2.5));
    p.drawLine(QPointF(r.center().x() - 2.5, r.top() + 0.5), QPointF(r.center().x() + 2.5, r.top() + 0.5));
    QPainterPath can;
    can.moveTo(r.left() + 1.5, r.top() + 4.5);
    can.lineTo(r.left() + 2.8, r.bottom() - 0.5);
    can.lineTo(r.right() - 2.8, r.bottom() - 0.5);
    can.lineTo(r.right() - 1.5, r.top() + 4.5);
    p.drawPath(can);
    for (double dx : {-2.5, 0.0, 2.5})
        p.drawLine(QPointF(r.center().x() + dx, r.top() + 7), QPointF(r.center().x() + dx, r.bottom() - 3));
};

const Icon kLayoutIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // The squares have a fixed size of 6 and are anchored to the top and the bottom of the box. In
    // a 14 pixel box they span 0.5 to 6.5 and 7.5 to 13.5, which leaves one pixel between them; a
    // lower box would make them overlap.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, 6, 6));
    p.drawRect(QRectF(r.left() + 0.5, r.bottom() - 6.5, 6, 6));
    p.drawLine(QPointF(r.left() + 9.5, r.top() + 2), QPointF(r.right(), r.top() + 2));
    p.drawLine(QPointF(r.left() + 9.5, r.top() + 5), QPointF(r.right() - 3, r.top() + 5));
    p.drawLine(QPointF(r.left() + 9.5, r.bottom() - 5), QPointF(r.right(), r.bottom() - 5));
    p.drawLine(QPointF(r.left() + 9.5, r.bottom() - 2), QPointF(r.right() - 3, r.bottom() - 2));
};

const Icon kCloseIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2));
    p.drawLine(r.topLeft() + QPointF(1.5, 1.5), r.bottomRight() - QPointF(1.5, 1.5));
    p.drawLine(r.topRight() + QPointF(-1.5, 1.5), r.bottomLeft() + QPointF(1.5, -1.5));
};

const Icon kBackIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2));
    const double cy = r.center().y();
    p.drawLine(QPointF(r.left() + 1, cy), QPointF(r.right(), cy));
    p.drawPolyline(QPolygonF({QPointF(r.left() + 6, cy - 5), QPointF(r.left() + 1, cy), QPointF(r.left() + 6, cy + 5)}));
};

const Icon kSetupIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.8));
    for (int i = 0; i < 3; ++i) {
        const double y = r.top() + 2 + i * (r.height() - 4) / 2.0;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        // The knobs stand at 30, 70 and 30 percent of the lines. Each is drawn after its line and
        // filled with white, so the line does not show through it.
        const double knob = r.left() + (i == 1 ? 0.7 : 0.3) * r.width();
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(knob, y), 2.2, 2.2);
    }
};

// A printer: its body, the paper going in and the sheet coming out.
const Icon kPrintIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    p.drawRect(QRectF(x + w * 0.25, y, w * 0.5, h * 0.3));
    p.drawRoundedRect(QRectF(x, y + h * 0.3, w, h * 0.42), 2, 2);
    // The sheet coming out is drawn last and filled with white. It begins at 58 percent of the
    // height while the body ends at 72 percent, so the fill hides the lower edge of the body where
    // the sheet leaves it.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x + w * 0.22, y + h * 0.58, w * 0.56, h * 0.42));
};

const Icon kPreviewIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(2, 0, -2, 0));
    // The lines of text have a fixed spacing, at 4, 8 and 12 pixels below the top, which suits the
    // 18 pixel icon box of LabelButton.
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(r.left() + 5, r.top() + 4 + i * 4), QPointF(r.right() - 5, r.top() + 4 + i * 4));
};

// ---- Buttons

enum class Face { Normal, Hover, Down, Disabled, Checked, CheckedHover, CheckedDown, CheckedDisabled };
// The suffixes are indexed with the numeric value of Face, so both lists must keep the same order.
// The order carries more meaning: the four unchecked states come first, which lets SaveSet write 4
// or 8 of them by count alone, and everything from Checked on is a checked state, which the
// drawing code tests with a plain >= comparison.
const char* const kFaceSuffix[8] = {"_normal",  "_highlight",        "_down",        "_disable",
                                    "_checked", "_checkedhighlight", "_checkeddown", "_checkeddisable"};

// The rounded face of a button on its band: none while at rest, a light one under the mouse, a
// pressed one, and a blue-tinted one while checked.
void ButtonFace(QPainter& p, QRectF r, Face face)
{
    const bool checked = face >= Face::Checked;
    const bool down = face == Face::Down || face == Face::CheckedDown;
    const bool hover = face == Face::Hover || face == Face::CheckedHover;
    // Normal and Disabled get no face at all, so the band below stays visible. CheckedDisabled
    // does pass, because it counts as checked and keeps its blue tint; its disabled look comes
    // from the ink alone.
    if (!(hover || down || checked))
        return;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor edge;
    // Pressed is tested before checked, so CheckedDown looks the same as Down and the blue tint
    // gives way while the button is held.
    if (down) {
        g.setColorAt(0, QColor(176, 198, 222));
        g.setColorAt(1, QColor(208, 221, 236));
        edge = QColor(122, 150, 184);
    } else if (checked) {
        g.setColorAt(0, hover ? QColor(214, 230, 248) : QColor(203, 222, 245));
        g.setColorAt(1, hover ? QColor(186, 210, 240) : QColor(176, 203, 236));
        edge = QColor(112, 150, 200);
    } else {
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(226, 235, 246));
        edge = QColor(150, 178, 210);
    }
    p.setBrush(g);
    p.setPen(QPen(edge, 1));
    p.drawRoundedRect(r, 4, 4);
    // A raised face gets a translucent white line one pixel inside its edge. A pressed face goes
    // without it, and then the gradient brush stays set on the painter when this function returns,
    // so icons that draw closed or filled shapes as outlines should set their own brush.
    if (!down) {
        p.setPen(QPen(QColor(255, 255, 255, 190), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    }
}

bool Disabled(Face face) { return face == Face::Disabled || face == Face::CheckedDisabled; }
bool Pressed(Face face) { return face == Face::Down || face == Face::CheckedDown; }

// A square icon button standing at `top` on the band.
QImage IconButton(const QImage& band, int top, int size, Face face, const Icon& icon, QColor ink = kInk)
{
    QImage image = BandPiece(band, top, size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel offset puts the centre of the one pixel pen on the middle of the outermost
    // pixels. With antialiasing on, whole coordinates would spread the edge over two half-strength
    // pixels and cut part of it off at the border of the picture.
    ButtonFace(p, QRectF(0.5, 0.5, size - 1.0, size - 1.0), face);
    // The icon gets what is left after a margin of 7 pixels on all four sides: 14 by 14 in a
    // button of 28, 12 by 12 in one of 26. Icons with fixed measures depend on this, so a new
    // button size needs a look at the icons used with it.
    QRectF box(7, 7, size - 14, size - 14);
    if (Pressed(face))
        box.translate(0.6, 0.6);
    // The icon is drawn last, so it may leave the pen, the brush and the font changed without harm
    // to anything else in the picture.
    icon(p, box, Disabled(face) ? kInkDisabled : ink);
    return image;
}

// A wide button with its icon and label, for the top bar.
QImage LabelButton(const QImage& band, int top, int w, int h, Face face, const Icon& icon, const char* label)
{
    QImage image = BandPiece(band, top, w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    ButtonFace(p, QRectF(0.5, 0.5, w - 1.0, h - 1.0), face);
    const double shift = Pressed(face) ? 0.6 : 0;
    const QColor ink = Disabled(face) ? kInkDisabled : kInk;
    const QColor accent = Disabled(face) ? kInkDisabled : kAccent;
    // The icon always gets a box of 18 by 18 at the left, centred in the height, so the button
    // must be at least that high. It is drawn in the accent colour while the label uses the darker
    // ink. The font and the pen are set after this call because the icon may change both.
    icon(p, QRectF(9 + shift, (h - 18) / 2.0 + shift, 18, 18), accent);
    // Sizes are given in pixels, so the text does not grow or shrink with the resolution of the
    // platform. If the named family is not installed Qt takes another one, and the labels then
    // come out with other widths.
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    // Checked states have a bold label, which is wider than the normal one. The width of a button
    // with eight states therefore has to be chosen for the bold text.
    font.setBold(face >= Face::Checked);
    p.setFont(font);
    p.setPen(ink);
    // The label starts at 32, after the icon's end at 27 and a gap of 5, and gets w - 36 pixels: a
    // button 96 wide has 60 for its text. The start does not depend on the icon, so labels line up
    // even when the icon draws nothing. A pressed button moves icon and label by the same 0.6
    // pixels.
    p.drawText(QRectF(32 + shift, shift, w - 36, h), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(label));
    return image;
}

// Draws and saves the first `states` values of Face, so 4 gives a plain button and 8 adds the
// checked forms; more than 8 would read past the suffix table. `make` is called before this
// function returns and is not kept, so callers may pass lambdas that refer to their local
// variables or to a loop variable.
void SaveSet(const std::string& name, int states, const std::function<QImage(Face)>& make)
{
    for (int i = 0; i < states; ++i)
        SaveUi(name + kFaceSuffix[i], make(static_cast<Face>(i)));
}

// The mode tabs at the top of the left pane: the checked tab is white and joins the view below.
QImage Tab(int w, int h, Face face, const char* label)
{
    QImage image = Canvas(w, h, kTabStrip);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool checked = face >= Face::Checked;
    const bool hover = face == Face::Hover || face == Face::CheckedHover;
    QPainterPath shape;
    // The shape is as high as the picture but starts 2.5 pixels down, so its bottom edge and lower
    // round corners fall outside. What remains is a tab that is round at the top and open at the
    // bottom.
    const QRectF r(0.5, 2.5, w - 1.0, h);
    shape.addRoundedRect(r, 5, 5);
    // The checked tab is filled, outlined and given an accent line near its top. An unchecked tab
    // under the mouse gets a pale fill; in the normal, pressed and disabled states nothing but the
    // label stands on the strip colour.
    if (checked) {
        p.fillPath(shape, QColor(246, 249, 252));
        p.setPen(QPen(kPaneEdge, 1));
        p.drawPath(shape);
        p.fillRect(QRectF(1, h - 1, w - 2, 1), QColor(246, 249, 252));
        p.fillRect(QRectF(6, 3, w - 12, 2), kAccent);
    } else if (hover) {
        p.fillPath(shape, QColor(238, 243, 249));
    }
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    font.setBold(checked);
    p.setFont(font);
    p.setPen(Disabled(face) ? kInkDisabled : checked ? kInk : QColor(82, 98, 122));
    p.drawText(QRectF(0, 3, w, h - 3), Qt::AlignCenter, QString::fromUtf8(label));
    return image;
}

// ---- Panes and splitters

QImage LeftBackground(int w, int h)
{
    QImage image = Canvas(w, h, kPane);
    QPainter p(&image);
    // The upper 38 rows form the ground of the tabs: a gradient that ends in the strip colour and
    // a dividing line in row 37. The pane colour starts at row 38, so the fill height h - 38 needs
    // a picture higher than that.
    Vertical(p, QRectF(0, 0, w, 38), QColor(232, 238, 245), kTabStrip);
    p.setPen(kPaneEdge);
    p.drawLine(0, 37, w, 37);
    p.fillRect(QRectF(0, 38, w, h - 38), kPane);
    return image;
}

QImage VerticalBar(int w, int h)
{
    QImage image = Canvas(w, h, kPane);
    QPainter p(&image);
    // The gradient runs from left to right because the bar stands upright, unlike the one made by
    // Vertical. The light line at the left and the darker one at the right are painted over it.
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(226, 234, 242));
    g.setColorAt(1, QColor(200, 214, 228));
    p.fillRect(QRectF(0, 0, w, h), g);
    p.setPen(kPaneEdge);
    p.drawLine(w - 1, 0, w - 1, h);
    p.setPen(QColor(240, 245, 250));
    p.drawLine(0, 0, 0, h);
    return image;
}

QImage HorizontalBar(int w, int h)
{
    QImage image = Canvas(w, h, kPane);
    QPainter p(&image);
    Vertical(p, QRectF(0, 0, w, h), QColor(226, 234, 242), QColor(200, 214, 228));
    p.setPen(QColor(240, 245, 250));
    p.drawLine(0, 0, w, 0);
    p.setPen(kPaneEdge);
    p.drawLine(0, h - 1, w, h - 1);
    return image;
}

// The grip on a splitter bar, with an arrow that says what its click does.
QImage BarButton(const QImage& bar, int w, int h, Face face, bool vertical, const Icon& arrow)
{
    // The grip is cut out of the corner of the finished bar, so it carries the bar's own edges and
    // merges with it. The size across the bar must equal the bar's thickness, 7 for a bar of 7;
    // copy fills whatever lies outside the source with transparent pixels.
    QImage image = bar.copy(0, 0, w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = face == Face::Hover || Pressed(face);
    if (active) {
        QColor fill = Pressed(face) ? QColor(150, 180, 214) : QColor(176, 202, 232);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, w, h), 2, 2);
    }
    // The arrow's box is 6 pixels long in the middle of the grip and keeps 1 pixel from both edges
    // across it. For an upright grip of 7 by 40 that is x 1, y 17, 5 wide and 6 high; for a lying
    // one of 40 by 7 it is x 17, y 1, 6 wide and 5 high.
    arrow(p, vertical ? QRectF(1, h / 2.0 - 3, w - 2, 6) : QRectF(w / 2.0 - 3, 1, 6, h - 2),
          active ? kInk : QColor(88, 108, 134));
    return image;
}

const Icon kArrowLeft = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath t;
    t.moveTo(r.right(), r.top());
    t.lineTo(r.left(), r.center().y());
    t.lineTo(r.right(), r.bottom());
    t.closeSubpath();
    p.fillPath(t, ink);
};

const Icon kArrowDown = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath t;
    t.moveTo(r.left(), r.top());
    t.lineTo(r.right(), r.top());
    t.lineTo(r.center().x(), r.bottom());
    t.closeSubpath();
    p.fillPath(t, ink);
};

const Icon kSmallCross = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.4));
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
    p.drawLine(c + QPointF(2.5, -2.5), c + QPointF(-2.5, 2.5));
};

QImage StoryMenu(int w, int h)
{
    QImage image = Canvas(w, h, kPane);
    QPainter p(&image);
    p.setPen(kPaneEdge);
    // The edge line is in the last column, on the right side of the menu; MarginStrip below has
    // the same line in column 0, on its left.
    p.drawLine(w - 1, 0, w - 1, h);
    return image;
}

QImage MarginStrip(int w, int h)
{
    QImage image = Canvas(w, h, kPane);
    QPainter p(&image);
    p.setPen(kPaneEdge);
    p.drawLine(0, 0, 0, h);
    return image;
}

// ---- The logo, the menu pictures, the About picture and the icon

// The mark: an aperture of six blades in the accent's shades.
void Aperture(QPainter& p, QPointF c, double radius)
{
    // The state is saved so that the caller's pen, brush and render hints survive; AboutPicture
    // goes on drawing text after this call with its own settings.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        QPainterPath blade;
        const double a0 = (i * 60.0) * M_PI / 180, a1 = (i * 60.0 + 60) * M_PI / 180;
        blade.moveTo(c);
        blade.lineTo(c + QPointF(std::cos(a0), std::sin(a0)) * radius);
        // arcTo counts its angles counterclockwise, while cos and sin used with a downward y axis
        // turn clockwise, so both the start and the sweep are negated. For i = 1 the line above
        // ends at 60 degrees below the horizontal, which is arcTo's -60, and the arc continues
        // from that very point to -120. Without the minus signs the blades would cross.
        blade.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), -i * 60.0, -60);
        blade.closeSubpath();
        // The shades get stronger and lighter from blade to blade, from saturation and value 150
        // up to 210 and 230 for the sixth. Both must stay at or below 255, which limits the steps
        // if blades are added.
        QColor shade = QColor::fromHsv(212, 150 + i * 12, 150 + i * 16);
        p.fillPath(blade, shade);
        (void)a1;
    }
    p.setPen(QPen(Qt::white, radius * 0.12));
    for (int i = 0; i < 6; ++i) {
        // The white gaps are slanted: they start 20 degrees into a sector at 28 percent of the
        // radius and end at the rim 0.9 radians further, about 52 degrees. The slant gives the
        // look of overlapping blades.
        const double a = (i * 60.0 + 20) * M_PI / 180;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * radius * 0.28, c + QPointF(std::cos(a + 0.9), std::sin(a + 0.9)) * radius);
    }
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The white hub has a radius of 26 percent, just under the 28 percent at which the gap lines
    // begin. The lines are 12 percent wide with square ends, so hub and lines run together.
    p.drawEllipse(c, radius * 0.26, radius * 0.26);
    p.restore();
}

QImage Logo(const QImage& band, int top)
{
    const int w = 150, h = 30;
    QImage image = BandPiece(band, top, w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The mark is centred at x = 136 with radius 12, so it covers 124 to 148 of the 150 pixels.
    // The name is set flush right in the first 118 pixels, which leaves 6 between the two; a name
    // that grows does so to the left.
    Aperture(p, QPointF(w - 14, h / 2.0), 12);
    QFont font("DejaVu Sans");
    font.setPixelSize(19);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    p.setFont(font);
    p.setPen(QColor(38, 58, 90));
    p.drawText(QRectF(0, 0, w - 32, h), Qt::AlignRight | Qt::AlignVCenter, "Tavelor");
    return image;
}

QImage MenuPicture(const std::function<void(QPainter&)>& draw)
{
    // Menu pictures have a fixed size of 24 by 24 on white, and antialiasing is switched on before
    // `draw` runs. The drawing functions passed in use coordinates in that square directly instead
    // of a box.
    QImage image = Canvas(24, 24, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QImage MenuBackground(int w, int h)
{
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, 0);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(236, 242, 249));
    p.fillRect(QRectF(0, 0, w, h), g);
    return image;
}

// The picture music items show: two beamed notes on a pale band; the program draws the file's name
// over its lower part, so the notes keep to the upper two thirds.
QImage MusicPicture(int w, int h)
{
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Vertical(p, QRectF(0, 0, w, h), QColor(240, 245, 251), QColor(222, 232, 244));
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    // The measures are fractions of the picture, so the sizes 160 by 120 and 320 by 240 show the
    // same drawing. The lower note ends at 0.56 + 0.075 = 0.635 of the height, just inside the
    // upper two thirds that have to hold the notes.
    p.drawEllipse(QPointF(w * 0.38, h * 0.56), w * 0.09, h * 0.075);
    p.drawEllipse(QPointF(w * 0.64, h * 0.5), w * 0.09, h * 0.075);
    // The stems end at the height of their note heads' centres: 0.14 + 0.42 = 0.56 and 0.08 + 0.42
    // = 0.5. They also overlap the right side of the heads, and the beam below begins and ends at
    // the outer edges of the two stems, so moving a note means changing all three.
    p.fillRect(QRectF(w * 0.455, h * 0.14, w * 0.03, h * 0.42), kAccent);
    p.fillRect(QRectF(w * 0.715, h * 0.08, w * 0.03, h * 0.42), kAccent);
    QPainterPath beam;
    beam.moveTo(w * 0.455, h * 0.14);
    beam.lineTo(w * 0.745, h * 0.08);
    beam.lineTo(w * 0.745, h * 0.15);
    beam.lineTo(w * 0.455, h * 0.21);
    beam.closeSubpath();
    p.fillPath(beam, kAccent);
    return image;
}

// The About picture: the mark and the name over a pale morning sky, light enough at the top right
// and the bottom right for the version line and the notice that the About box draws in black.
QImage AboutPicture(int w, int h)
{
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Vertical(p, QRectF(0, 0, w, h), QColor(222, 236, 252), QColor(252, 242, 230));
    // The glow fades to alpha 0 at its radius, and beyond it the last colour continues, so filling
    // the whole picture with this gradient changes nothing outside the circle. Its centre is at 80
    // percent of the width and 70 percent of the height.
    QRadialGradient sun(QPointF(w * 0.8, h * 0.7), h * 0.4);
    sun.setColorAt(0, QColor(255, 250, 236, 220));
    sun.setColorAt(1, QColor(255, 240, 214, 0));
    p.fillRect(QRectF(0, 0, w, h), sun);
    // The far hills are painted over the glow and the near ones over the far hills, so the order
    // of the fills makes the depth. Both paths are closed along the bottom edge of the picture.
    QPainterPath far;
    far.moveTo(0, h * 0.8);
    far.cubicTo(w * 0.25, h * 0.66, w * 0.45, h * 0.84, w * 0.7, h * 0.76);
    far.cubicTo(w * 0.85, h * 0.71, w * 0.95, h * 0.75, w, h * 0.73);
    far.lineTo(w, h);
    far.lineTo(0, h);
    far.closeSubpath();
    p.fillPath(far, QColor(198, 216, 236));
    QPainterPath near;
    near.moveTo(0, h * 0.92);
    near.cubicTo(w * 0.3, h * 0.82, w * 0.6, h * 0.95, w, h * 0.86);
    near.lineTo(w, h);
    near.lineTo(0, h);
    near.closeSubpath();
    p.fillPath(near, QColor(214, 228, 242));
    // The mark and the two lines of text have fixed pixel positions while the sky and the hills
    // scale with the picture. The mark covers x from 30 to 94, and the title starts at 110. A
    // picture much smaller than the 440 by 250 that main asks for would cut the text.
    Aperture(p, QPointF(62, 92), 32);
    QFont title("DejaVu Sans");
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(34, 56, 92));
    p.drawText(QRectF(110, 64, w - 120, 52), Qt::AlignLeft | Qt::AlignVCenter, "Tavelor");
    QFont line("DejaVu Sans");
    line.setPixelSize(13);
    p.setFont(line);
    p.setPen(QColor(70, 92, 124));
    p.drawText(QRectF(112, 114, w - 120, 22), Qt::AlignLeft | Qt::AlignVCenter, "Photos, videos and music of one person");
    return image;
}

QImage ProgramIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The ground stays transparent, so the icon has to be written in a format with alpha; a fill
    // is still needed because a new image has undefined pixels.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, QColor(74, 138, 214));
    g.setColorAt(1, QColor(30, 78, 150));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The margin is always 2 pixels, while the corner radius and the mark follow the size. At 16
    // pixels the plate is 12 wide with corners of 3.2 and a mark of radius 5.4; at 256 it is 252
    // wide with corners of about 51.
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size * 0.2, size * 0.2);
    Aperture(p, QPointF(size / 2.0, size / 2.0), size * 0.34);
    return image;
}

// The progress popup of long operations: a light panel with the trough of its bar at (99, 53),
// and the bar itself, which the popup reveals from its left end.
constexpr int kProgressBarWidth = 330;
constexpr int kProgressBarHeight = 10;

QImage ProgressPanel()
{
    QImage image = Canvas(460, 84, QColor(246, 249, 252));
    QPainter p(&image);
    Vertical(p, QRectF(0, 0, 460, 84), QColor(250, 252, 254), QColor(226, 235, 244));
    p.setPen(QColor(150, 172, 198));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 459, 83));
    p.setPen(QColor(176, 194, 212));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(98.5, 52.5, kProgressBarWidth + 1, kProgressBarHeight + 1));
    return image;
}

QImage ProgressBar()
{
    QImage image = Canvas(kProgressBarWidth, kProgressBarHeight, QColor(74, 138, 214));
    QPainter p(&image);
    Vertical(p, QRectF(0, 0, kProgressBarWidth, kProgressBarHeight), QColor(108, 166, 232), QColor(44, 104, 180));
    return image;
}

// A hint picture for an empty place: a stack of photos.
QImage EmptyLibraryPicture(QColor background)
{
    QImage image = Canvas(96, 72, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws one photo around the origin and lets the painter place it: the translation is set
    // before the rotation, so the photo turns about its own centre and not about the corner of the
    // picture. The restore at the end keeps the second photo from being placed relative to the
    // first.
    auto photo = [&](QPointF c, double angle, QColor sky) {
        p.save();
        p.translate(c);
        p.rotate(angle);
        QRectF frame(-30, -22, 60, 44);
        p.setPen(QPen(QColor(176, 192, 212), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(frame, 3, 3);
        QRectF inner = frame.adjusted(4, 4, -4, -4);
        Vertical(p, inner, sky, QColor(236, 240, 246));
        QPainterPath hill;
        hill.moveTo(inner.bottomLeft());
        hill.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.45);
        hill.lineTo(inner.left() + inner.width() * 0.6, inner.top() + inner.height() * 0.7);
        hill.lineTo(inner.left() + inner.width() * 0.75, inner.top() + inner.height() * 0.55);
        hill.lineTo(inner.bottomRight());
        hill.closeSubpath();
        p.fillPath(hill, QColor(120, 160, 200));
        p.restore();
    };
    // The photo drawn first lies at the back. Positive angles turn clockwise in Qt, so this one
    // leans to the left and the one on top leans to the right.
    photo(QPointF(40, 38), -10, QColor(190, 214, 240));
    photo(QPointF(56, 36), 8, QColor(160, 196, 236));
    return image;
}

// A media file that is not where the library expects it: an empty photo frame with a question mark.
QImage MissingPicture(QColor background)
{
    QImage image = Canvas(96, 72, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(176, 192, 212), 1.5, Qt::DashLine));
    p.setBrush(QColor(244, 247, 251));
    p.drawRoundedRect(QRectF(18, 10, 60, 52), 4, 4);
    QFont font("DejaVu Sans");
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInkDisabled);
    p.drawText(QRectF(18, 10, 60, 52), Qt::AlignCenter, "?");
    return image;
}


// ---- Marks drawn over thumbnails: colour-keyed on magenta corners.
const QColor kKey(255, 0, 255);

QImage KeyedPicture(int w, int h, const std::function<void(QPainter&)>& draw)
{
    // The picture starts out in magenta, and pixels that keep exactly this colour count as empty.
    // Antialiasing is left off here: an edge blended with magenta is no longer the key colour and
    // would stay behind as a pink fringe. A drawing may switch it on where it paints inside an
    // opaque body or has replaced the ground first.
    QImage image = Canvas(w, h, kKey);
    QPainter p(&image);
    draw(p);
    return image;
}

// A tag label with a hole, the background of every field icon; `mark` draws on it.
QImage TagPicture(QColor fill, const std::function<void(QPainter&)>& mark)
{
    return KeyedPicture(18, 22, [&](QPainter& p) {
        QPainterPath tag;
        tag.moveTo(9, 1);
        tag.lineTo(16, 6);
        tag.lineTo(16, 20);
        tag.lineTo(2, 20);
        tag.lineTo(2, 6);
        tag.closeSubpath();
        p.setPen(QPen(kInk, 1));
        p.setBrush(fill);
        p.drawPath(tag);
        // The hole is filled with the key colour, so it becomes empty like the area around the
        // tag; the ink pen is still set and draws a ring around it.
        p.setBrush(kKey);
        p.drawEllipse(QRectF(7.5, 3.5, 3, 3));
        // The mark comes last and lies on top of the tag. The painter still has the ink pen and
        // the key colour as its brush at this point, so a mark has to set both, or it would punch
        // a hole.
        mark(p);
    });
}

// The field icons: per field a coloured disc on the tag and its grey twin; then the special sets
// of two fields (three levels and six labels).
std::vector<QImage> FieldIcons()
{
    const QColor colours[] = {QColor(210, 64, 60),  QColor(60, 150, 80),  QColor(52, 116, 196), QColor(230, 170, 30),
                              QColor(150, 80, 180), QColor(40, 160, 170), QColor(220, 110, 40), QColor(120, 120, 120),
                              QColor(90, 90, 160)};
    std::vector<QImage> icons;
    // The drawing function is returned and runs later inside TagPicture, so it keeps its own copy
    // of the colour instead of a reference to the parameter.
    auto disc = [](QColor c) {
        return [c](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(5, 9, 8, 8));
        };
    };
    for (const QColor& c : colours) {
        // The grey twin uses the perceived brightness of the colour. The first colour, 210, 64,
        // 60, becomes (11 * 210 + 16 * 64 + 5 * 60) / 32 = 113, so twins of light and dark colours
        // stay apart.
        const int g = qGray(c.rgb());
        icons.push_back(TagPicture(Qt::white, disc(c)));
        icons.push_back(TagPicture(QColor(236, 236, 236), disc(QColor(g, g, g))));
    }
    // Nine colours have given 18 pictures by now; the cut to 17 drops the grey twin of the ninth.
    // The three levels therefore take the indexes 17 to 19 and the six labels 20 to 25, 26
    // pictures together. Adding a colour or moving this line shifts the indexes of everything
    // after it.
    icons.resize(17);
    for (int level = 1; level <= 3; ++level)
        icons.push_back(TagPicture(Qt::white, [level](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(230, 170, 30));
            // The bars of a level get higher to the right but share a base line: tops at 16, 13
            // and 10 with heights of 3, 6 and 9 all end at 19. Level 1 shows the shortest bar
            // alone.
            for (int i = 0; i < level; ++i)
                p.drawRect(QRectF(4 + 4 * i, 16 - 3 * i, 3, 3 + 3 * i));
        }));
    const QColor labels[] = {QColor(210, 64, 60), QColor(230, 170, 30), QColor(60, 150, 80),
                             QColor(52, 116, 196), QColor(150, 80, 180), QColor(120, 120, 120)};
    for (const QColor& c : labels)
        icons.push_back(TagPicture(c.lighter(170), disc(c)));
    return icons;
}

QImage VideoMark(bool clip)
{
    // The strip's corners stay in the key colour, so the mark keeps its body when keyed.
    return KeyedPicture(26, 18, [clip](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 34, 40));
        // The two overlapping rectangles leave out exactly the four corner pixels, one in each
        // corner, which keep the key colour. The painter draws without a pen and without
        // antialiasing here, so the body has hard edges.
        p.drawRect(1, 0, 24, 18);
        p.drawRect(0, 1, 26, 16);
        p.setBrush(Qt::white);
        // The film holes are 3 wide and start at 2, 7, 12, 17 and 22, the last one ending at 25 in
        // a picture 26 wide. The same loop draws the upper and the lower row.
        for (int x = 2; x < 26; x += 5) {
            p.drawRect(x, 2, 3, 2);
            p.drawRect(x, 14, 3, 2);
        }
        // Antialiasing starts after the body is finished. The symbol lies wholly on the dark body,
        // so its soft edges mix with that and not with the key colour.
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(clip ? QColor(246, 206, 104) : QColor(120, 190, 250));
        if (clip) {
            p.drawRect(QRectF(6, 6, 14, 6));
        } else {
            p.drawPolygon(QPolygonF({QPointF(10, 5.5), QPointF(17.5, 9), QPointF(10, 12.5)}));
        }
    });
}

QImage BirthdayMark()
{
    return KeyedPicture(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(150, 80, 60), 1));
        p.setBrush(QColor(250, 214, 224));
        // The upper part of the cake is painted over the body with the same left edge and width,
        // so the outlines coincide, and the candle after it needs no pen.
        p.drawRect(2, 8, 11, 6);
        p.setBrush(QColor(240, 120, 150));
        p.drawRect(2, 8, 11, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 60));
        p.drawRect(7, 3, 2, 4);
    });
}

// ---- The tree pictures of the left pane: drawn on a light key colour, which the trees replace by
// their background (the antialiased edges are meant for a light background).
const QColor kTreeKey(246, 249, 252);

QImage TreeButton(bool open)
{
    return KeyedPicture(16, 16, [open](QPainter& p) {
        // The magenta from KeyedPicture is covered completely, so the key colour of the tree
        // pictures is this light one. Soft edges then blend with a light tone and stay unobtrusive
        // on a light background.
        p.fillRect(0, 0, 16, 16, kTreeKey);
        p.setPen(QPen(QColor(143, 166, 191), 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 3, 9, 9);
        p.setPen(QPen(kInk, 1));
        p.drawLine(5, 7, 10, 7);
        // The sign shows what a click will do: an open node has the horizontal stroke alone, a
        // minus, and a closed node gets the vertical stroke as well and becomes a plus.
        if (!open)
            p.drawLine(7, 5, 7, 10);
    });
}

QImage TreeFolder(bool open)
{
    return KeyedPicture(20, 20, [open](QPainter& p) {
        p.fillRect(0, 0, 20, 20, kTreeKey);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(176, 132, 40), 1));
        p.setBrush(QColor(240, 196, 92));
        p.drawRoundedRect(QRectF(2.5, 4.5, 7, 3), 1, 1);
        p.drawRoundedRect(QRectF(2.5, 6.5, 15, 10), 1.5, 1.5);
        // The open folder gets a lighter slanted front on top of the closed one. It is painted
        // with the same outline pen, so it covers the lower part of the body.
        if (open) {
            p.setBrush(QColor(252, 224, 140));
            p.drawPolygon(QPolygonF({QPointF(4.5, 9.5), QPointF(18.5, 9.5), QPointF(16.5, 16.5), QPointF(2.5, 16.5)}));
        }
    });
}

QImage TreeResult()
{
    return KeyedPicture(20, 20, [](QPainter& p) {
        p.fillRect(0, 0, 20, 20, kTreeKey);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAccent, 2));
        p.setBrush(QColor(214, 230, 248));
        p.drawEllipse(QPointF(8.5, 8.5), 5, 5);
        p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
    });
}

// The print settings' choices: a round mark on the settings' colour, filled while chosen (the
// pressed picture stands for the chosen state), paler when disabled.
QImage RadioMark(int face)
{
    QImage image(18, 22, QImage::Format_RGB32);
    image.fill(QColor(226, 231, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The parameter is a plain number in the order of the first four suffixes: 0 normal, 1 under
    // the mouse, 2 pressed, 3 disabled. The dot is drawn for 2.
    const bool disabled = face == 3;
    p.setPen(QPen(disabled ? QColor(176, 188, 201) : face == 1 ? kAccent : QColor(120, 140, 164), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, 11), 6, 6);
    if (face == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(QPointF(9, 11), 3.2, 3.2);
    }
    return image;
}

// The tag panel's check box, off or on.
QImage TagCheck(bool on)
{
    return KeyedPicture(16, 16, [on](QPainter& p) {
        p.fillRect(0, 0, 16, 16, kTreeKey);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(on ? kAccent : QColor(143, 166, 191), 1));
        p.setBrush(on ? QColor(226, 238, 252) : Qt::white);
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        if (on) {
            p.setPen(QPen(kAccent, 2));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
        }
    });
}

QImage TagDefaultPicture()
{
    return KeyedPicture(20, 20, [](QPainter& p) {
        p.fillRect(0, 0, 20, 20, kTreeKey);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(120, 140, 164), 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(2.5, 5.5), QPointF(12.5, 5.5), QPointF(17.5, 10), QPointF(12.5, 14.5),
                                 QPointF(2.5, 14.5)}));
    });
}

// The tips panel's legend pictures stand on the panel's colour: it draws them as they are.
const QColor kTipsPanel(211, 224, 234);

QImage OnTipsPanel(const QImage& keyed, QColor key = kKey)
{
    // Without an alpha channel, pixel returns colours with full alpha, the same form that key.rgb
    // gives, so the two can be compared directly. The comparison is exact: a pixel blended from
    // the key and another colour stays as it is. Pictures on the tree colour need kTreeKey passed
    // in, since the default is magenta.
    QImage image = keyed.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key.rgb())
                image.setPixel(x, y, kTipsPanel.rgb());
    return image;
}

// A selected thumbnail as the list draws it: a small landscape in the yellow selection frame.
QImage TipsSelectedMark()
{
    QImage image = Canvas(18, 16, kTipsPanel);
    QPainter p(&image);
    // The yellow covers everything first and the landscape then leaves a frame of 3 pixels: 18 -
    // 15 = 3 at the right and 16 - 13 = 3 at the bottom. The gradient and the hills use the same
    // inner limits, so a change of the frame has to be made in all three.
    p.fillRect(0, 0, 18, 16, QColor(255, 255, 0));
    QLinearGradient sky(0, 3, 0, 13);
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(200, 225, 245));
    p.fillRect(3, 3, 12, 10, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 70));
    p.drawPolygon(QPolygon({QPoint(3, 13), QPoint(3, 10), QPoint(8, 7), QPoint(12, 10), QPoint(15, 8), QPoint(15, 13)}));
    return image;
}

QImage TagFold(bool open)
{
    return KeyedPicture(12, 12, [open](QPainter& p) {
        p.fillRect(0, 0, 12, 12, kTreeKey);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // The triangle points down while the node is open and to the right while it is closed.
        if (open)
            p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
        else
            p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(9, 6), QPointF(4, 10)}));
    });
}

// The search pane's drop area: a picture with an arrow into it.
QImage SearchDragPicture()
{
    QImage image = Canvas(44, 44, QColor(246, 243, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(143, 166, 191), 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3.5, 3.5, 37, 37), 4, 4);
    p.setPen(QPen(kAccent, 1.4));
    p.setBrush(QColor(214, 230, 248));
    p.drawRect(QRectF(11.5, 13.5, 21, 16));
    p.setBrush(QColor(120, 170, 226));
    p.drawPolygon(QPolygonF({QPointF(13, 28), QPointF(19, 21), QPointF(24, 26), QPointF(27, 23), QPointF(31, 28)}));
    return image;
}

QImage DragHandMark()
{
    return KeyedPicture(20, 20, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        QPainterPath hand;
        hand.moveTo(7, 2);
        hand.lineTo(9, 2);
        hand.lineTo(9, 9);
        hand.lineTo(15, 10);
        hand.lineTo(15, 17);
        hand.lineTo(7, 17);
        hand.lineTo(3, 12);
        hand.lineTo(5, 11);
        hand.lineTo(7, 13);
        hand.closeSubpath();
        p.drawPath(hand);
    });
}

// ---- The player's control strip, its volume popup and the slideshow bar

const Icon kPlayIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath t;
    t.moveTo(r.left() + 1, r.top());
    t.lineTo(r.right(), r.center().y());
    t.lineTo(r.left() + 1, r.bottom());
    t.closeSubpath();
    p.fillPath(t, ink);
};

const Icon kPauseIcon = [](QPainter& p, QRectF r, QColor ink) {
    const double w = r.width() / 3;
    p.fillRect(QRectF(r.left(), r.top(), w, r.height()), ink);
    p.fillRect(QRectF(r.right() - w, r.top(), w, r.height()), ink);
};

const Icon kStopSquare = [](QPainter& p, QRectF r, QColor ink) { p.fillRect(r.adjusted(1, 1, -1, -1), ink); };

// A bar and a triangle: to the start (bar on the left) or to the end; smaller for a frame step.
Icon BarTriangle(bool forward, double scale)
{
    // The two settings are copied into the returned function, which outlives this call. The box is
    // shrunk around its centre, so a smaller symbol stays in the middle of its button.
    return [forward, scale](QPainter& p, QRectF r, QColor ink) {
        const QRectF b(r.center().x() - r.width() * scale / 2, r.center().y() - r.height() * scale / 2,
                       r.width() * scale, r.height() * scale);
        // The bar takes a fifth of the width but no less than 1.5 pixels. In the 10 pixel box of a
        // player button, scale 1 gives a bar of 2; scale 0.7 gives a width of 7, whose fifth of
        // 1.4 is raised to 1.5. The triangle's tip ends where the bar begins.
        const double bar = std::max(1.5, b.width() / 5);
        QPainterPath t;
        if (forward) {
            t.moveTo(b.left(), b.top());
            t.lineTo(b.right() - bar, b.center().y());
            t.lineTo(b.left(), b.bottom());
            p.fillRect(QRectF(b.right() - bar, b.top(), bar, b.height()), ink);
        } else {
            t.moveTo(b.right(), b.top());
            t.lineTo(b.left() + bar, b.center().y());
            t.lineTo(b.right(), b.bottom());
            p.fillRect(QRectF(b.left(), b.top(), bar, b.height()), ink);
        }
        t.closeSubpath();
        p.fillPath(t, ink);
    };
}

const Icon kSpeakerIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath s;
    s.moveTo(r.left(), r.top() + r.height() * 0.35);
    s.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.35);
    s.lineTo(r.left() + r.width() * 0.6, r.top());
    s.lineTo(r.left() + r.width() * 0.6, r.bottom());
    s.lineTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.65);
    s.lineTo(r.left(), r.top() + r.height() * 0.65);
    s.closeSubpath();
    p.fillPath(s, ink);
    // Angles of drawArc count in sixteenths of a degree, hence the factor 16. The sound wave runs
    // from 60 degrees below the horizontal to 60 degrees above it, on the side the speaker opens
    // to.
    p.setPen(Stroke(ink, 1.2));
    p.drawArc(QRectF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.2, r.width() * 0.5, r.height() * 0.6),
              -60 * 16, 120 * 16);
};

const Icon kRotateIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    // The arc starts at the top and runs 270 degrees counterclockwise to the right side, so the
    // upper right quarter stays open. The arrow head sits at the top and points into that gap,
    // which reads as a clockwise turn.
    p.drawArc(r.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    QPainterPath t;
    t.moveTo(r.center().x() - 1, r.top() - 2);
    t.lineTo(r.center().x() + 4, r.top() + 1.5);
    t.lineTo(r.center().x() - 1, r.top() + 5);
    t.closeSubpath();
    p.fillPath(t, ink);
};

Icon Mirrored(const Icon& icon)
{
    return [icon](QPainter& p, QRectF r, QColor ink) {
        p.save();
        // Together with the scale by -1 this maps x to twice the centre minus x, so the box falls
        // onto itself: with a centre of 15, 8 becomes 22 and 22 becomes 8. Scaling alone would
        // move the icon out of the picture to the left. The icon is captured by copy because the
        // returned function may live longer than the argument.
        p.translate(r.center().x() * 2, 0);
        p.scale(-1, 1);
        icon(p, r, ink);
        p.restore();
    };
}

Icon Signed(bool plus)
{
    return [plus](QPainter& p, QRectF r, QColor ink) {
        p.setPen(Stroke(ink, 2));
        const QPointF c = r.center();
        p.drawLine(c + QPointF(-r.width() / 3, 0), c + QPointF(r.width() / 3, 0));
        // The horizontal stroke is common to both signs; the vertical one makes the plus.
        if (plus)
            p.drawLine(c + QPointF(0, -r.height() / 3), c + QPointF(0, r.height() / 3));
    };
}

const Icon kNoEffectIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 3, -1, -3));
    p.drawLine(r.topLeft() + QPointF(1, 1), r.bottomRight() - QPointF(1, 1));
};

// Pictures are stored without alpha: tracks and thumbs are drawn on the background they stand on.
QImage SliderTrack(QImage image, bool horizontal, QColor fill)
{
    const int w = image.width(), h = image.height();
    // The image came in by value, so painting on it does not alter the caller's background. The
    // picture has the size of that background.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPaneEdge, 1));
    p.setBrush(fill);
    // The groove is 5 pixels thick and centred across the picture, and it fills the length. In a
    // track 12 high it lies between 3.5 and 8.5. The empty and the filled track are made with the
    // same size and differ in the fill alone, so they match pixel for pixel.
    const QRectF r = horizontal ? QRectF(0.5, h / 2.0 - 2.5, w - 1.0, 5) : QRectF(w / 2.0 - 2.5, 0.5, 5, h - 1.0);
    p.drawRoundedRect(r, 2, 2);
    return image;
}

QImage SliderThumb(QImage image, Face face)
{
    const int w = image.width(), h = image.height();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    // The states change one end of the gradient: the mouse lightens the top, pressing darkens the
    // bottom. Other states use the plain pair of colours.
    g.setColorAt(0, face == Face::Hover ? QColor(255, 255, 255) : QColor(246, 249, 252));
    g.setColorAt(1, face == Face::Down ? QColor(170, 196, 228) : QColor(204, 218, 234));
    p.setBrush(g);
    p.setPen(QPen(QColor(108, 136, 170), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 3, 3);
    return image;
}

void DrawPlayerAndSlideshowArt()
{
    // The strip under the player's display.
    const QImage strip = ToolBand(465, 40, false);
    SaveUi("player_bar", strip);
    auto button = [&](const char* name, const Icon& icon, const Icon& checked) {
        // An empty Icon, passed as nullptr, tests false and means that the button has no checked
        // form, so four pictures are written. With a second icon there are eight, and the states
        // from Checked on show it: play turns into pause.
        SaveSet(name, checked ? 8 : 4, [&](Face f) {
            const bool on = f >= Face::Checked;
            // A button of 24 at row 8 is centred in the strip of 40 rows, 8 above and 8 below. The
            // accent is given as the ink, in place of the default dark one.
            return IconButton(strip, 8, 24, f, on ? checked : icon, kAccent);
        });
    };
    button("player_play", kPlayIcon, kPauseIcon);
    button("player_stop", kStopSquare, nullptr);
    button("player_top", BarTriangle(false, 1.0), nullptr);
    button("player_end", BarTriangle(true, 1.0), nullptr);
    // The same symbols as for the start and the end, at 70 percent of the size, stand for a step
    // of one frame.
    button("player_stepb", BarTriangle(false, 0.7), nullptr);
    button("player_stepf", BarTriangle(true, 0.7), nullptr);
    button("player_audio", kSpeakerIcon, nullptr);
    // Tracks and thumbs take rows 14 to 25 of the strip, so they are centred in its 40 rows and
    // have the same background. Moving the slider in the layout to another height would make a
    // seam visible.
    SaveUi("player_track", SliderTrack(BandPiece(strip, 14, 120, 12), true, Qt::white));
    SaveUi("player_trackfill", SliderTrack(BandPiece(strip, 14, 120, 12), true, kAccentLight));
    SaveUi("player_thumb", SliderThumb(BandPiece(strip, 14, 10, 12), Face::Normal));
    SaveUi("player_thumb_h", SliderThumb(BandPiece(strip, 14, 10, 12), Face::Hover));
    SaveUi("player_thumb_d", SliderThumb(BandPiece(strip, 14, 10, 12), Face::Down));
    // The time code's step buttons, 9 x 8.
    for (int i = 0; i < 4; ++i) {
        const Face f = static_cast<Face>(i);
        // Both directions are drawn from the same three x positions with the heights swapped, so
        // the two arrows mirror each other. The ink is the accent for the mouse and pressed
        // states.
        for (bool up : {true, false}) {
            QImage image = Canvas(9, 8, QColor(211, 230, 244));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath t;
            if (up) {
                t.moveTo(1, 6.5);
                t.lineTo(8, 6.5);
                t.lineTo(4.5, 1.5);
            } else {
                t.moveTo(1, 1.5);
                t.lineTo(8, 1.5);
                t.lineTo(4.5, 6.5);
            }
            t.closeSubpath();
            p.fillPath(t, Disabled(f) ? kInkDisabled : (f == Face::Normal ? kInk : kAccent));
            SaveUi(std::string(up ? "btnAdd" : "btnReduce") + kFaceSuffix[i], image);
        }
    }
    // The volume popup: a vertical slider on a pane.
    QImage volume = Canvas(30, 110, kPane);
    {
        // The block ends the painter before the picture is handed on to be saved. The rectangle is
        // 29 by 109 because drawRect with a pen covers one pixel more than its size, which puts
        // the outline on the outermost pixels.
        QPainter p(&volume);
        p.setPen(kPaneEdge);
        p.drawRect(0, 0, 29, 109);
    }
    SaveUi("audio_back", volume);
    // These stand on the flat pane colour, so a plain canvas replaces BandPiece. With `horizontal`
    // false the groove runs upright, from x 4.5 to 9.5 in the 14 pixels.
    SaveUi("audio_track", SliderTrack(Canvas(14, 94, kPane), false, Qt::white));
    SaveUi("audio_trackfill", SliderTrack(Canvas(14, 94, kPane), false, kAccentLight));
    SaveUi("audio_thumb", SliderThumb(Canvas(14, 10, kPane), Face::Normal));

    // The slideshow bar: dark, with the strip of thumbnails in a light well. Its mask keeps every
    // pixel brighter than 60 in some colour; the top corners are cut round.
    const int barW = 800, barH = 110;
    QImage bar = Canvas(barW, barH, QColor(36, 44, 56));
    {
        QPainter p(&bar);
        Vertical(p, QRectF(0, 0, barW, barH), QColor(70, 82, 100), QColor(30, 36, 46));
        // The light well starts at x = 150, so column 0, which BandPiece reads for the buttons and
        // sliders of this bar, keeps the plain dark gradient. The frame is drawn half a pixel
        // outside the well. With a width of 640 it ends at 790, 10 pixels before the right edge.
        p.fillRect(QRectF(150, 10, 640, 76), QColor(211, 224, 234));
        p.setPen(QColor(120, 136, 156));
        p.drawRect(QRectF(149.5, 9.5, 641, 77));
    }
    SaveUi("enjoy_bar", bar);
    QImage mask = Canvas(barW, barH, Qt::white);
    {
        QPainter p(&mask);
        // The mask has to consist of pure black and pure white; grey steps at the corners could
        // fall on either side of the threshold.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int y = 0; y < 8; ++y) {
            // The width of the black piece in row y follows a quarter circle of radius 8. Row 0
            // gives 8 - 0 = 8 pixels, row 1 gives 8 - 3 = 5, since the root of 15 is cut to 3, row
            // 2 gives 8 - 5 = 3, and rows 5 to 7 give 1. The right corner uses the same width,
            // counted back from the edge.
            const int cut = 8 - static_cast<int>(std::sqrt(64.0 - (8 - y) * (8 - y)));
            p.fillRect(QRect(0, y, cut, 1), Qt::black);
            p.fillRect(QRect(barW - cut, y, cut, 1), Qt::black);
        }
    }
    SaveUi("EnjoyPane_mask", mask);
    auto enjoyButton = [&](const char* name, const Icon& icon, const Icon& checked) {
        SaveSet(name, checked ? 8 : 4, [&](Face f) {
            const bool on = f >= Face::Checked;
            // IconButton is not used here because the ink has to change with the state: white on
            // the dark bar at rest, dark once a light face lies behind the icon, and a muted grey
            // when disabled. The button covers rows 10 to 39 of the bar.
            QImage image = BandPiece(bar, 10, 30, 30);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            ButtonFace(p, QRectF(0.5, 0.5, 29, 29), f);
            const QColor ink = Disabled(f) ? QColor(110, 120, 134) : (f == Face::Normal ? Qt::white : kInk);
            (on ? checked : icon)(p, QRectF(8, 8, 14, 14), ink);
            return image;
        });
    };
    enjoyButton("enjoy_play", kPlayIcon, kPauseIcon);
    enjoyButton("enjoy_back", kBackIcon, nullptr);
    enjoyButton("enjoy_option", kSetupIcon, nullptr);
    enjoyButton("enjoy_right", kRotateIcon, nullptr);
    // The left turn is the right turn mirrored, so the two cannot drift apart when the icon is
    // changed.
    enjoyButton("enjoy_left", Mirrored(kRotateIcon), nullptr);
    enjoyButton("enjoy_incdur", Signed(true), nullptr);
    enjoyButton("enjoy_decdur", Signed(false), nullptr);
    // The same icon is passed twice: the second one is needed to get the eight states, and the
    // face and the ink alone show whether the button is checked.
    enjoyButton("enjoy_noeffect", kNoEffectIcon, kNoEffectIcon);
    SaveUi("enjoy_track", SliderTrack(BandPiece(bar, 92, 120, 12), true, QColor(90, 104, 124)));
    SaveUi("enjoy_trackfill", SliderTrack(BandPiece(bar, 92, 120, 12), true, kAccentLight));
    SaveUi("enjoy_thumb", SliderThumb(BandPiece(bar, 92, 10, 12), Face::Normal));
}

// ---- The storyboard: its cells, film strips, transition slots, markers and command buttons

const Icon kPlusIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2.2));
    p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 2));
    p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
};

const Icon kFolderIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath f;
    f.moveTo(r.left() + 0.5, r.bottom() - 1);
    f.lineTo(r.left() + 0.5, r.top() + 2);
    f.lineTo(r.left() + 6, r.top() + 2);
    f.lineTo(r.left() + 8, r.top() + 4.5);
    f.lineTo(r.right() - 0.5, r.top() + 4.5);
    f.lineTo(r.right() - 0.5, r.bottom() - 1);
    f.closeSubpath();
    p.drawPath(f);
};

const Icon kDiskIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    const QRectF box = r.adjusted(1, 1, -1, -1);
    p.drawRoundedRect(box, 1.5, 1.5);
    p.drawRect(QRectF(box.left() + 3, box.top(), box.width() - 6, 5));
    p.drawRect(QRectF(box.left() + 2.5, box.bottom() - 6, box.width() - 5, 6));
};

const Icon kCopyIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() * 0.62, r.height() * 0.7), 1.5, 1.5);
    // The front sheet is filled with white so that it hides the part of the back sheet it covers;
    // the back sheet, drawn first, is an outline alone.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.36, r.top() + r.height() * 0.28, r.width() * 0.62, r.height() * 0.7),
                      1.5, 1.5);
};

const Icon kPasteIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1.5, 2, -1.5, -0.5), 1.5, 1.5);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(r.center().x() - 3.5, r.top(), 7, 4), 1, 1);
    p.drawLine(QPointF(r.left() + 5, r.top() + 9), QPointF(r.right() - 5, r.top() + 9));
    p.drawLine(QPointF(r.left() + 5, r.top() + 12.5), QPointF(r.right() - 5, r.top() + 12.5));
};

const Icon kCombineIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // The two frames almost touch in the middle and a small wedge above points at the seam. The
    // split icon uses narrower frames, which leaves a gap of about 5 pixels for its dashed line.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 4, r.width() / 2 - 1, r.height() - 8));
    p.drawRect(QRectF(r.center().x() + 0.5, r.top() + 4, r.width() / 2 - 1, r.height() - 8));
    p.drawLine(QPointF(r.center().x() - 3, r.top()), QPointF(r.center().x(), r.top() + 3));
    p.drawLine(QPointF(r.center().x() + 3, r.top()), QPointF(r.center().x(), r.top() + 3));
};

const Icon kSplitIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 4, r.width() / 2 - 3, r.height() - 8));
    p.drawRect(QRectF(r.center().x() + 2.5, r.top() + 4, r.width() / 2 - 3, r.height() - 8));
    p.setPen(QPen(ink, 1.3, Qt::DashLine));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
};

const Icon kFilmIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 2, -0.5, -2), 1.5, 1.5);
    // The holes are single points drawn with a round pen of 1.5, so they appear as dots. They are
    // repeated every 4.5 pixels until 2 pixels before the right edge, so their number follows the
    // width.
    for (double x = r.left() + 3; x < r.right() - 2; x += 4.5) {
        p.drawPoint(QPointF(x, r.top() + 4.5));
        p.drawPoint(QPointF(x, r.bottom() - 4.5));
    }
};

// The empty cell of a clip: a white card with a soft edge, a little shadow below.
QImage StoryCell(int w, int h, bool dark)
{
    QImage image = Canvas(w, h, dark ? QColor(58, 62, 70) : QColor(226, 232, 237));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The dark form is a square-cornered frame that covers the canvas fully. The light form paints
    // the shadow first, one pixel to the right and about two down, and then the card over it, so
    // the shadow shows at the lower right.
    if (dark) {
        p.fillRect(QRectF(0, 0, w, h), QColor(40, 44, 52));
        p.setPen(QColor(84, 90, 102));
        p.setBrush(QColor(58, 63, 73));
        p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(196, 206, 216));
        p.drawRoundedRect(QRectF(1, 2, w - 1, h - 2), 4, 4);
        p.setBrush(QColor(252, 253, 254));
        p.setPen(QColor(182, 196, 212));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 2, h - 2.5), 4, 4);
    }
    return image;
}

// A piece of film: a dark band with the sprocket holes at its middle.
QImage FilmStrip(int w, int h)
{
    QImage image = Canvas(w, h, QColor(40, 44, 52));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 220, 228));
    // The holes are 6 wide and repeat every 12 pixels from x = 3. A strip 24 wide has them at 3 to
    // 9 and 15 to 21, which leaves 3 pixels at both ends, so strips laid side by side keep the gap
    // of 6. This holds for widths that are multiples of 12.
    for (int x = 3; x < w; x += 12)
        p.drawRoundedRect(QRectF(x, (h - 5) / 2.0, 6, 5), 1.2, 1.2);
    return image;
}

// The slot between two cells where a transition stands: a dashed frame with two chevrons.
QImage TransitionSlot(int w, int h)
{
    QImage image = Canvas(w, h, QColor(40, 44, 52));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 130, 146), 1, Qt::DashLine));
    p.setBrush(QColor(50, 55, 64));
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 3, 3);
    p.setPen(Stroke(QColor(150, 160, 176), 1.6));
    const double cy = h / 2.0;
    // The two chevrons are 4 wide and start at -5 and +1 from the middle, so together they span -5
    // to +5 and are centred: 28 to 38 in a slot 66 wide.
    for (double x : {w / 2.0 - 5, w / 2.0 + 1}) {
        p.drawLine(QPointF(x, cy - 5), QPointF(x + 4, cy));
        p.drawLine(QPointF(x + 4, cy), QPointF(x, cy + 5));
    }
    return image;
}

// The markers at a cell's bottom corners: a star for the picture effect, a "T" for the caption.
QImage Marker(bool text, bool on)
{
    QImage image = Canvas(18, 14, on ? QColor(246, 190, 60) : QColor(90, 96, 108));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(30, 34, 40));
    // The frame is 17 by 13 in a picture of 18 by 14, since the pen adds a pixel to the drawn
    // size. It is painted before the symbol, which then uses its own ink.
    p.drawRect(QRectF(0, 0, 17, 13));
    const QColor ink = on ? QColor(40, 30, 10) : QColor(190, 198, 210);
    if (text) {
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(0, 0, 18, 14), Qt::AlignCenter, "T");
    } else {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart, starting straight up at -90 degrees, alternate between
            // the outer radius 5.5 and the inner 2.4. The centre is a little below the middle of
            // the 14 rows because a star on two points reaches less far down than up.
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 ? 2.4 : 5.5;
            const QPointF q(9 + radius * std::cos(a), 7.3 + radius * std::sin(a));
            // The first point has to open the path; a lineTo there would draw a line from the
            // origin to the star.
            i ? star.lineTo(q) : star.moveTo(q);
        }
        star.closeSubpath();
        p.fillPath(star, ink);
    }
    return image;
}

// The card behind a title clip's caption.
QImage TitleCard(int w, int h)
{
    QImage image = Canvas(w, h, QColor(24, 52, 110));
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(36, 76, 150));
    g.setColorAt(1, QColor(14, 30, 70));
    p.fillRect(QRectF(0, 0, w, h), g);
    return image;
}

void DrawStoryboardArt()
{
    SaveUi("storyrectback1", StoryCell(104, 80, false));
    SaveUi("storyrectback2", StoryCell(104, 80, true));
    SaveUi("storyfilm", FilmStrip(24, 12));
    // A transition's picture (66 x 50) fills the slot.
    SaveUi("storytrans", TransitionSlot(66, 50));
    SaveUi("effect_normal", Marker(false, false));
    SaveUi("effect_highlight", Marker(false, true));
    SaveUi("text_normal", Marker(true, false));
    SaveUi("text_highlight", Marker(true, true));
    SaveUi("textclip", TitleCard(320, 240));
    // The pane's command bar and the editor's storyboard bar.
    const QImage band = ToolBand(1, 30, false);
    // The buttons of both bars share one band of 30 rows, on which they stand from row 2 to 27.
    // The width has to leave room for the label: LabelButton keeps 36 pixels for the icon and the
    // margins, so 96 leaves 60 for "Combine". The name is the file name's first part.
    const struct
    {
        const char* name;
        int width;
        const Icon& icon;
        const char* label;
    } buttons[] = {
        {"story_add", 96, kPlusIcon, "Add"},       {"story_open", 80, kFolderIcon, "Open"},
        {"story_save", 80, kDiskIcon, "Save"},     {"story_del", 84, kDeleteIcon, "Delete"},
        {"story_edit", 104, kFilmIcon, "Editor"},  {"story_copy", 80, kCopyIcon, "Copy"},
        {"story_paste", 80, kPasteIcon, "Paste"},  {"story_combine", 96, kCombineIcon, "Combine"},
        {"story_split", 80, kSplitIcon, "Split"},  {"story_print", 80, kPrintIcon, "Print"},
        {"story_web", 104, kBrowseIcon, "Web album"}, {"story_mail", 84, kImportIcon, "E-mail"},
        {"story_batch", 80, kLayoutIcon, "Batch"}, {"story_export", 84, kDiskIcon, "Export"},
    };
    for (const auto& b : buttons)
        SaveSet(b.name, 4, [&](Face f) { return LabelButton(band, 2, b.width, 26, f, b.icon, b.label); });
}
// The left pane's button bars above the trees, the tag edit window's buttons and the pictures of
// the media tree's view menu.
void DrawLeftPaneBarsArt()
{
    const QImage band = ToolBand(1, 28, false);
    // This has the same height and colours as the one-pixel band above, from which the buttons
    // take rows 1 to 26. If one of the heights changes, the other has to follow, or the buttons no
    // longer blend in.
    SaveUi("tree_bar", ToolBand(208, 28, false));
    SaveSet("btn_class", 4, [&](Face f) { return LabelButton(band, 1, 92, 26, f, kLayoutIcon, "Group"); });
    SaveSet("btn_filter", 4, [&](Face f) { return LabelButton(band, 1, 80, 26, f, kSearchIcon, "Show"); });
    SaveSet("btn_nodedel", 4, [&](Face f) { return IconButton(band, 1, 26, f, kDeleteIcon); });
    SaveSet("btn_addfield", 4, [&](Face f) { return LabelButton(band, 1, 62, 26, f, kPlusIcon, "Field"); });
    SaveSet("btn_addtag", 4, [&](Face f) { return LabelButton(band, 1, 56, 26, f, kPlusIcon, "Tag"); });
    SaveSet("btn_tagdel", 4, [&](Face f) { return IconButton(band, 1, 26, f, kDeleteIcon); });
    SaveSet("btn_tagedit", 4, [&](Face f) { return IconButton(band, 1, 26, f, kEditIcon); });
    SaveSet("btn_attach", 4, [&](Face f) { return IconButton(band, 1, 26, f, kSelectAllIcon); });
    // The drop-down button beside a value box and the check button that shows a field's icons.
    const QImage pane = Canvas(1, 20, kPane);
    // The drop-down button draws its own frame in all four states instead of using ButtonFace,
    // which shows nothing at rest. The mouse and pressed states share one fill.
    SaveSet("BtnTagEdit", 4, [&](Face f) {
        QImage image = BandPiece(pane, 0, 14, 18);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(f == Face::Hover || Pressed(f) ? QColor(214, 228, 244) : QColor(237, 243, 246));
        p.setPen(QPen(QColor(107, 151, 186), 1));
        p.drawRect(QRectF(0.5, 0.5, 13, 17));
        p.setPen(Qt::NoPen);
        p.setBrush(Disabled(f) ? kInkDisabled : kInk);
        p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(10.5, 7.5), QPointF(7, 11.5)}));
        return image;
    });
    SaveSet("BtnFieldCheck", 8, [&](Face f) {
        QImage image = BandPiece(pane, 0, 14, 14);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(f == Face::Hover || f == Face::CheckedHover ? QColor(246, 249, 252) : Qt::white);
        p.setPen(QPen(Disabled(f) ? kInkDisabled : QColor(107, 151, 186), 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
        // From Checked on, the tick is added; the box itself reacts to the mouse and to the
        // disabled state in the same way with or without it.
        if (f >= Face::Checked) {
            p.setPen(Stroke(Disabled(f) ? kInkDisabled : kAccent, 1.8));
            p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(6, 10), QPointF(11, 3.5)}));
        }
        return image;
    });
    SaveUi("MenuNormal", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(QColor(246, 206, 104));
               p.drawRoundedRect(QRectF(3.5, 5.5, 10, 7), 1.5, 1.5);
               p.drawRoundedRect(QRectF(9.5, 13.5, 10, 7), 1.5, 1.5);
               p.drawLine(QPointF(6, 12.5), QPointF(6, 17));
               p.drawLine(QPointF(6, 17), QPointF(9.5, 17));
           }));
    SaveUi("MenuCalendar", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(Qt::white);
               p.drawRect(QRectF(3.5, 5.5, 17, 15));
               p.fillRect(QRectF(4, 6, 16, 4), kAccent);
               p.setPen(Qt::NoPen);
               p.setBrush(kInk);
               // Two rows of four day marks, 3.6 pixels apart in both directions, fill the sheet
               // below the coloured head, which ends at y = 10.
               for (int r = 0; r < 2; ++r)
                   for (int c = 0; c < 4; ++c)
                       p.drawRect(QRectF(6 + c * 3.6, 12 + r * 3.6, 2, 2));
           }));
    SaveUi("Age", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(QColor(250, 214, 190));
               p.drawEllipse(QPointF(12, 8), 4, 4);
               p.setBrush(QColor(214, 228, 244));
               p.drawRoundedRect(QRectF(5.5, 13.5, 13, 7), 3, 3);
           }));
    SaveUi("AutoCategorize", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(QColor(214, 228, 244));
               p.drawRect(QRectF(3.5, 4.5, 17, 13));
               p.setPen(Stroke(kAccent, 1.6));
               p.setBrush(Qt::NoBrush);
               p.drawEllipse(QPointF(12, 11), 3.5, 3.5);
               p.drawLine(QPointF(12, 19), QPointF(12, 21));
           }));
}

// The video tools above the preview player in the right pane's edit mode.
const Icon kCameraIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // The camera's body is drawn in fixed insets, while the lens is a fifth of the width, so it
    // stays round and in proportion when the box changes.
    p.drawRoundedRect(QRectF(r.left() + 0.5, r.top() + 4.5, r.width() - 1, r.height() - 8), 2, 2);
    p.drawRect(QRectF(r.center().x() - 3, r.top() + 1.5, 6, 3));
    p.drawEllipse(QPointF(r.center().x(), r.center().y() + 1), r.width() / 5, r.width() / 5);
};

const Icon kKeyFrameIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 2.5, r.width() - 1, r.height() - 5));
    QPolygonF hill;
    hill << QPointF(r.left() + 2, r.bottom() - 4) << QPointF(r.left() + 7, r.center().y())
         << QPointF(r.left() + 11, r.bottom() - 6) << QPointF(r.right() - 2, r.bottom() - 4);
    p.drawPolyline(hill);
    p.drawEllipse(QPointF(r.right() - 5, r.top() + 6.5), 1.5, 1.5);
};

const Icon kScenesIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // Three frames with two gaps of 2 pixels share the width, so a box of 18 gives a step of 4.7 +
    // 2. The frames are drawn one pixel narrower to leave room for the pen.
    const double w = (r.width() - 4) / 3;
    for (int k = 0; k < 3; ++k)
        p.drawRect(QRectF(r.left() + 0.5 + k * (w + 2), r.top() + 5, w - 1, r.height() - 10));
};

void DrawVideoToolsArt()
{
    SaveUi("video_bar", ToolBand(1, 34, false));
    const QImage band = ToolBand(1, 34, false);
    const struct
    {
        const char* name;
        int width;
        const Icon& icon;
        const char* label;
        // The number of states is part of the table because the first button can be checked and
        // needs eight pictures, while the others need four. SaveSet writes just as many files as
        // it says.
        int states;
    } buttons[] = {
        {"video_scene", 92, kScenesIcon, "Scenes", 8},     {"video_keyframe", 118, kKeyFrameIcon, "Thumbnail", 4},
        {"video_split", 76, kSplitIcon, "Split", 4},       {"video_combine", 98, kCombineIcon, "Combine", 4},
        {"video_snapshot", 102, kCameraIcon, "Snapshot", 4}, {"video_saveas", 104, kDiskIcon, "Save as", 4},
    };
    for (const auto& b : buttons)
        SaveSet(b.name, b.states, [&](Face f) { return LabelButton(band, 3, b.width, 28, f, b.icon, b.label); });
}
} // namespace

// ---- Picture editing: the edit bar, the canvas's step buttons, the fix pane and its controls

const Icon kTurnRightIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.7));
    // The negative sweep runs clockwise: from 100 degrees, just left of the top, over the right
    // side to -150 degrees at the lower left. The arrow head sits where the arc passes the right
    // side and points down, in the direction of the turn.
    p.drawArc(r.adjusted(1, 2, -1, 0), 100 * 16, -250 * 16);
    const QPointF tip(r.right() - 1, r.center().y() + 1);
    p.drawLine(tip, tip + QPointF(-3.5, -2.5));
    p.drawLine(tip, tip + QPointF(2.5, -3.5));
};
const Icon kTurnLeftIcon = [](QPainter& p, QRectF r, QColor ink) {
    // Mirrors the right turn about the middle of the box, in the same way as Mirrored does, and
    // restores the painter so that the flipped axis does not affect what is drawn after the icon.
    p.save();
    p.translate(r.center().x() * 2, 0);
    p.scale(-1, 1);
    kTurnRightIcon(p, r, ink);
    p.restore();
};
const Icon kFitIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.5));
    p.drawRect(r.adjusted(0.5, 2.5, -0.5, -2.5));
    p.drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.right() - 3, r.center().y()));
    p.drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.left() + 5.5, r.center().y() - 2.5));
    p.drawLine(QPointF(r.right() - 3, r.center().y()), QPointF(r.right() - 5.5, r.center().y() - 2.5));
};
const Icon kRealSizeIcon = [](QPainter& p, QRectF r, QColor ink) {
    QFont font("DejaVu Sans");
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    // The text area is widened by 4 pixels on both sides because "1:1" in bold does not fit well
    // into the icon box itself: a box of 14 becomes 22 wide. The text stays centred on the box.
    p.drawText(r.adjusted(-4, 0, 4, 0), Qt::AlignCenter, "1:1");
};
const Icon kFixWandIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2.0));
    p.drawLine(QPointF(r.left() + 1, r.bottom() - 1), QPointF(r.right() - 5, r.top() + 5));
    p.setPen(Stroke(kAccent, 1.3));
    // Three small crosses are placed around the tip of the wand, relative to the upper right
    // corner of the box. One is centred on the right edge, so it reaches slightly beyond the box.
    for (const QPointF& c : {QPointF(r.right() - 2, r.top() + 1), QPointF(r.right(), r.top() + 6), QPointF(r.right() - 7, r.top())}) {
        p.drawLine(c - QPointF(1.5, 0), c + QPointF(1.5, 0));
        p.drawLine(c - QPointF(0, 1.5), c + QPointF(0, 1.5));
    }
};
const Icon kStepLeftIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath t;
    t.moveTo(r.right(), r.top());
    t.lineTo(r.left(), r.center().y());
    t.lineTo(r.right(), r.bottom());
    t.closeSubpath();
    p.fillPath(t, ink);
};
const Icon kStepRightIcon = [](QPainter& p, QRectF r, QColor ink) {
    QPainterPath t;
    t.moveTo(r.left(), r.top());
    t.lineTo(r.right(), r.center().y());
    t.lineTo(r.left(), r.bottom());
    t.closeSubpath();
    p.fillPath(t, ink);
};
// Stands in for an icon where LabelButton is used for a label alone. It has to be a callable that
// does nothing, because LabelButton calls its icon without a test and an empty std::function would
// throw.
const Icon kNoIcon = [](QPainter&, QRectF, QColor) {};

// A radio mark with its round face; the pressed face (which checked radios show) carries the dot.
QImage RadioPicture(QColor back, Face face)
{
    QImage image = Canvas(16, 16, back);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Disabled(face) ? kInkDisabled : QColor(110, 136, 170), 1));
    p.setBrush(face == Face::Hover || face == Face::CheckedHover ? QColor(236, 244, 252) : Qt::white);
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    // Pressed and checked look alike here, so the four pictures saved for the fix pane are enough
    // to show a chosen radio button by its pressed form.
    if (face >= Face::Checked || face == Face::Down) {
        p.setPen(Qt::NoPen);
        p.setBrush(Disabled(face) ? kInkDisabled : kAccent);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    }
    return image;
}

// A check box for the effects list rows.
QImage CheckPicture(bool checked)
{
    QImage image = Canvas(20, 20, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 136, 170), 1));
    p.setBrush(checked ? QColor(214, 230, 248) : Qt::white);
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 2, 2);
    if (checked) {
        // The tick ends well inside the box with its round caps; the width of 2.2 is for this
        // picture of 20 by 20, and the smaller boxes elsewhere use thinner strokes.
        p.setPen(Stroke(kAccent, 2.2));
        p.drawPolyline(QPolygonF({QPointF(5.5, 10), QPointF(8.5, 13.5), QPointF(14.5, 6)}));
    }
    return image;
}

// The print settings (layout "PrintSettings") and the output workspace's left column (group
// "Margin1" of the main layout): the settings' face, its round choices and check box with their
// labels (checked forms marked), and the printer settings button.
void DrawPrintSettingsArt()
{
    const QColor face(226, 231, 237);
    const QColor ink(59, 104, 153);
    SaveUi("print_face", Canvas(230, 480, face));
    SaveUi("output_left", Canvas(230, 486, face));
    // Makes a drawing function for one choice: `w` is the width of the whole picture with its
    // label, and `square` selects a check box instead of a round mark.
    auto choice = [&](int w, bool square, const char* label) {
        // The inner function copies its values, because the parameters of the outer one are gone
        // by the time SaveSet calls it. The label is copied as a pointer, so it has to point to
        // text that stays alive, as the string literals do.
        return [=](Face f) {
            QImage image = Canvas(w, 24, face);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            const bool disabled = Disabled(f);
            const bool checked = f >= Face::Checked;
            const bool hover = f == Face::Hover || f == Face::CheckedHover;
            p.setPen(QPen(disabled ? QColor(176, 188, 201) : hover ? kAccent : QColor(120, 140, 164), 1.2));
            p.setBrush(Qt::white);
            if (square)
                p.drawRoundedRect(QRectF(3.5, 6.5, 11, 11), 2, 2);
            else
                p.drawEllipse(QPointF(9, 12), 6, 6);
            // The mark appears when the choice is checked and also while it is pressed, so
            // pressing an unchecked one already shows what it will become.
            if (checked || Pressed(f)) {
                const QColor mark = disabled ? QColor(176, 188, 201) : kAccent;
                if (square) {
                    p.setPen(QPen(mark, 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawPolyline(QPolygonF({QPointF(5.5, 12), QPointF(8, 14.5), QPointF(12.5, 9)}));
                } else {
                    p.setPen(Qt::NoPen);
                    p.setBrush(mark);
                    p.drawEllipse(QPointF(9, 12), 3.2, 3.2);
                }
            }
            QFont font("DejaVu Sans");
            font.setPixelSize(12);
            p.setFont(font);
            p.setPen(disabled ? kInkDisabled : ink);
            // The label starts at 22, after the mark that ends at about 15. For a width of 100
            // this leaves 78 pixels, so a longer label needs a wider picture.
            p.drawText(QRectF(22, 0, w - 22, 24), Qt::AlignVCenter | Qt::AlignLeft, label);
            return image;
        };
    };
    SaveSet("print_single", 8, choice(206, false, "One picture a sheet"));
    SaveSet("print_contact", 8, choice(206, false, "Contact sheet"));
    SaveSet("print_album", 8, choice(206, false, "Album pages"));
    SaveSet("print_portrait", 8, choice(100, false, "Portrait"));
    SaveSet("print_landscape", 8, choice(100, false, "Landscape"));
    SaveSet("print_crop", 8, choice(130, true, "Crop to fill"));
    // The contact sheet's caption lines button: a picture with lines under it, its text beside.
    SaveSet("BtnPrintText", 4, [&](Face f) {
        QImage image = Canvas(20, 24, face);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Picture frame and caption lines share one colour, which follows the state: pale when
        // disabled, the accent under the mouse or pressed, grey-blue otherwise.
        const QColor line = Disabled(f) ? QColor(176, 188, 201) : f == Face::Hover || Pressed(f) ? kAccent : QColor(120, 140, 164);
        p.setPen(QPen(line, 1.2));
        p.setBrush(Pressed(f) ? QColor(214, 228, 244) : Qt::white);
        p.drawRect(QRectF(3.5, 3.5, 13, 9));
        p.drawLine(QPointF(4, 16), QPointF(16, 16));
        p.drawLine(QPointF(6, 19.5), QPointF(14, 19.5));
        return image;
    });
    // A wide push button of the settings columns with its label.
    auto textButton = [&](const char* label) {
        return [=](Face f) {
            QImage image = Canvas(206, 24, face);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            const bool disabled = Disabled(f);
            p.setPen(QPen(disabled ? QColor(200, 208, 216) : f == Face::Hover ? kAccent : QColor(156, 173, 190), 1));
            p.setBrush(Pressed(f) ? QColor(214, 228, 244) : f == Face::Hover ? QColor(246, 249, 252) : QColor(237, 241, 246));
            p.drawRoundedRect(QRectF(0.5, 0.5, 205, 23), 3, 3);
            QFont font("DejaVu Sans");
            font.setPixelSize(12);
            p.setFont(font);
            p.setPen(disabled ? kInkDisabled : ink);
            // The pressed label moves by one whole pixel to the right and down, which keeps the
            // letters sharp. The face stays in place and changes its fill instead.
            p.drawText(QRectF(Pressed(f) ? 1 : 0, Pressed(f) ? 1 : 0, 206, 24), Qt::AlignCenter, label);
            return image;
        };
    };
    SaveSet("print_option", 4, textButton("Printer settings..."));
    // The web album settings' buttons (layout "WebSettings").
    SaveSet("web_folder", 4, textButton("Choose folder..."));
    SaveSet("web_fields", 4, textButton("Caption fields..."));
    SaveSet("web_template", 4, textButton("Edit the template..."));
}

void DrawPictureEditArt()
{
    const QImage tools = ToolBand(1, 40, false);
    SaveUi("imageedit_bar", ToolBand(560, 40, true));
    // The tool band has 40 rows, so a button of 28 at row 6 leaves 6 above and below. All the
    // buttons of this bar take the same rows and can be placed anywhere along it.
    SaveSet("edit_rotr", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kTurnRightIcon); });
    SaveSet("edit_rotl", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kTurnLeftIcon); });
    SaveSet("edit_zoomin", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kZoomInIcon); });
    SaveSet("edit_zoomout", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kZoomOutIcon); });
    SaveSet("edit_fit", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kFitIcon); });
    SaveSet("edit_realsize", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kRealSizeIcon); });
    SaveSet("edit_fix", 8, [&](Face f) { return LabelButton(tools, 6, 90, 28, f, kFixWandIcon, "Fix"); });

    // The canvas's step buttons stand on its background.
    const QImage canvasBand = Canvas(1, 20, QColor(237, 232, 226));
    // The canvas band is a single flat colour, so the row does not matter. A button of 20 leaves
    // an icon box of 6 by 6, which the step triangles fill completely.
    SaveSet("BtnBack", 4, [&](Face f) { return IconButton(canvasBand, 0, 20, f, kStepLeftIcon); });
    SaveSet("BtnNext", 4, [&](Face f) { return IconButton(canvasBand, 0, 20, f, kStepRightIcon); });

    // The fix pane: its background, the tool buttons, the command buttons and the controls.
    const QColor func(240, 244, 248);
    QImage back = Canvas(230, 490, kPane);
    {
        QPainter p(&back);
        // The gradient spans all 490 rows, so a button of this pane must be cut at the row where
        // it will stand, as the tops below do; one cut at another height would show as a patch.
        Vertical(p, QRectF(0, 0, 230, 490), QColor(226, 234, 242), QColor(208, 220, 233));
        p.setPen(kPaneEdge);
        p.drawLine(229, 0, 229, 490);
    }
    SaveUi("fix_back", back);
    SaveUi("fix_corner", back.copy(0, 0, 1, 1));
    // The bottom piece is cut out of the finished background, rows 440 to 489, so the gradient
    // continues without a step when it is put back at that height, and the edge line at the right
    // comes along with it.
    SaveUi("fix_bottom", back.copy(0, 440, 230, 50));
    // Column 0 of the background is taken for the buttons; the edge line is in column 229 and so
    // stays out of it. The full height is kept so that the rows in this band are the rows of the
    // pane.
    const QImage band = back.copy(0, 0, 1, 490);
    struct STool { const char* name; const char* label; int top; };
    // The tops advance by 34 for buttons 30 high, which leaves 4 rows between them: 8, 42, 76 and
    // so on to 212. They are positions in the pane and select the rows of the gradient, so a
    // button moved in the layout needs its number changed here.
    const STool toolButtons[] = {{"fix_bright", "Brightness", 8},  {"fix_saturation", "Colour", 42},
                                 {"fix_sharpen", "Sharpness", 76}, {"fix_crop", "Crop", 110},
                                 {"fix_resize", "Resize", 144},    {"fix_redeye", "Red eye", 178},
                                 {"fix_fun", "Effects", 212}};
    for (const STool& t : toolButtons) {
        const int top = t.top;
        SaveSet(t.name, 8, [&](Face f) { return LabelButton(band, top, 214, 30, f, kNoIcon, t.label); });
    }
    // The command buttons: a framed face with the word in its middle.
    auto command = [&](Face f, const char* label) {
        // The command buttons stand at row 448, which is 8 rows into the bottom piece that starts
        // at 440, and end at row 475. They are drawn here rather than with LabelButton because the
        // word is centred and has no icon beside it.
        QImage image = BandPiece(band, 448, 52, 28);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(QPen(Pressed(f) ? QColor(122, 150, 184) : kPaneEdge, 1));
        p.setBrush(Pressed(f) ? QColor(196, 214, 234) : f == Face::Hover ? QColor(250, 252, 255) : QColor(238, 243, 249));
        p.drawRoundedRect(QRectF(0.5, 0.5, 51, 27), 4, 4);
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Disabled(f) ? kInkDisabled : kInk);
        p.drawText(QRectF(0, 0, 52, 28), Qt::AlignCenter, QString::fromUtf8(label));
        return image;
    };
    SaveSet("fix_reset", 4, [&](Face f) { return command(f, "Reset"); });
    SaveSet("fix_ok", 4, [&](Face f) { return command(f, "OK"); });
    SaveSet("fix_save", 4, [&](Face f) { return command(f, "Save"); });
    // The set has _btn in its name because fix_back is already the name of the pane's background.
    SaveSet("fix_back_btn", 4, [&](Face f) { return command(f, "Back"); });
    // The first four faces are saved one by one instead of through SaveSet; the names come out the
    // same way, with the suffix that belongs to the number.
    for (int i = 0; i < 4; ++i)
        SaveUi(std::string("radio_fix") + kFaceSuffix[i], RadioPicture(func, static_cast<Face>(i)));
    SaveUi("Check_Fix_Normal", CheckPicture(false));
    SaveUi("Check_Fix_Down", CheckPicture(true));
    // The slider's pictures are made on a flat band of 12 rows, the height of the track and of the
    // thumb, so both can start at row 0.
    const QImage sliderBand = Canvas(1, 12, func);
    SaveUi("ScrollBar", SliderTrack(BandPiece(sliderBand, 0, 200, 12), true, Qt::white));
    SaveUi("thumb_ScrollBar_normal", SliderThumb(BandPiece(sliderBand, 0, 10, 12), Face::Normal));
    SaveUi("thumb_ScrollBar_highlight", SliderThumb(BandPiece(sliderBand, 0, 10, 12), Face::Hover));
    SaveUi("thumb_ScrollBar_down", SliderThumb(BandPiece(sliderBand, 0, 10, 12), Face::Down));
}

// ---- The slideshow's option pane and the storyboard editor's frame and tabs

const Icon kCheckIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 2.2));
    // The tick is given by the sides and the middle of the box, so it scales with it: in the 18
    // pixel box it runs from 1 to the turn at 7.2 and up to 17.
    p.drawPolyline(QPolygonF({QPointF(r.left() + 1, r.center().y()), QPointF(r.left() + r.width() * 0.4, r.bottom() - 2),
                              QPointF(r.right() - 1, r.top() + 2)}));
};

const Icon kExportIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 4, -5, -1), 2, 2);
    p.drawLine(QPointF(r.center().x(), r.center().y() + 2), QPointF(r.right() - 1, r.top() + 1));
    p.drawPolyline(QPolygonF({QPointF(r.right() - 6, r.top() + 1), QPointF(r.right() - 1, r.top() + 1),
                              QPointF(r.right() - 1, r.top() + 6)}));
};

QImage TitledBand(int w, int h, const char* title)
{
    // The title goes onto a finished top band. It starts at x = 12, so column 0 stays free of text
    // and the returned picture can still serve as the band for a button standing on it.
    QImage image = TopBand(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    // The text area ends 48 pixels before the right edge, which keeps the title clear of a button
    // placed there.
    p.drawText(QRectF(12, 0, w - 60, h), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(title));
    return image;
}

void DrawOptionPaneArt()
{
    const QImage top = TitledBand(330, 40, "Slideshow options");
    SaveUi("enjopt_top", top);
    // The close button of 26 at row 7 is centred in the 40 rows of the titled band, and BandPiece
    // takes its colours from the column left of the title.
    SaveSet("enjopt_close", 4, [&](Face f) { return IconButton(top, 7, 26, f, kCloseIcon); });
    QImage middle = Canvas(330, 300, kPane);
    {
        QPainter p(&middle);
        // The pane has three parts: a strip for the tabs in rows 0 to 34 with a line in row 35,
        // the light content area from row 36, and a closing line in the last row. The line pen is
        // still set when the second line is drawn, since fillRect does not touch it.
        p.fillRect(QRectF(0, 0, 330, 36), kTabStrip);
        p.setPen(kPaneEdge);
        p.drawLine(0, 35, 330, 35);
        p.fillRect(QRectF(0, 36, 330, 264), QColor(246, 249, 252));
        p.drawLine(0, 299, 330, 299);
    }
    SaveUi("enjopt_middle", middle);
    const struct
    {
        const char* name;
        const char* label;
    } tabs[] = {{"enjopt_tab_transition", "Transitions"}, {"enjopt_tab_music", "Music"}, {"enjopt_tab_text", "Captions"}};
    for (const auto& t : tabs)
        SaveSet(t.name, 8, [&](Face f) { return Tab(102, 30, f, t.label); });
    // These three stand at rows 262 to 291 of the middle part, in its flat light area and above
    // the closing line in row 299.
    SaveSet("enjopt_import", 4, [&](Face f) { return LabelButton(middle, 262, 96, 30, f, kPlusIcon, "Add..."); });
    SaveSet("enjopt_clearall", 4, [&](Face f) { return LabelButton(middle, 262, 96, 30, f, kCloseIcon, "Clear all"); });
    SaveSet("enjopt_selectall", 4, [&](Face f) { return LabelButton(middle, 262, 98, 30, f, kCheckIcon, "Check all"); });
    const QImage bottom = ToolBand(330, 50, false);
    SaveUi("enjopt_bottom", bottom);
    // OK and Cancel take their rows from the bottom strip, not from the middle one: 10 to 39 of
    // its 50 rows.
    SaveSet("enjopt_ok", 4, [&](Face f) { return LabelButton(bottom, 10, 90, 30, f, kCheckIcon, "OK"); });
    SaveSet("enjopt_cancel", 4, [&](Face f) { return LabelButton(bottom, 10, 90, 30, f, kCloseIcon, "Cancel"); });
}

void DrawStoryEditorArt()
{
    const QImage top = TopBand(792, 44);
    // The band is as wide as the whole bar but the button uses its first column alone, so the
    // result is the same as with a band one pixel wide.
    SaveSet("btn_export", 4, [&](Face f) { return LabelButton(top, 4, 110, 36, f, kExportIcon, "Make movie"); });
    // The tab strip over the editor's left panes.
    const QImage strip = ToolBand(386, 34, false);
    SaveUi("video_tabs", strip);
    const struct
    {
        const char* name;
        const char* label;
        int w;
    } tabs[] = {{"vtab_project", "Project", 76}, {"vtab_music", "Music", 70}, {"vtab_effect", "Effects", 76},
                {"vtab_text", "Text", 62}, {"vtab_transition", "Transitions", 88}};
    for (const auto& t : tabs)
        SaveSet(t.name, 8, [&](Face f) { return Tab(t.w, 30, f, t.label); });
    SaveUi("video_player_top", ToolBand(386, 6, false));
    // What the tabs' panes stand on: a soft wash, lighter at the top.
    QImage wash = Canvas(386, 260, kPane);
    {
        QPainter p(&wash);
        // The wash ends in the pane colour, so its lower edge meets a plain pane without a visible
        // step.
        Vertical(p, QRectF(0, 0, 386, 260), QColor(246, 249, 252), kPane);
    }
    SaveUi("video_background", wash);
    // The letter at the end of the name is not the direction of the bar: video_split_h is the
    // upright bar, 6 wide and 300 high, and video_split_v is the lying one, 600 wide and 6 high.
    SaveUi("video_split_h", VerticalBar(6, 300));
    SaveUi("video_split_v", HorizontalBar(600, 6));
}


// ---- The storyboard editor's panes: project settings, texts, music, transitions and effects

// A small square button with a letter or a mark drawn on the pane's face colour.
QImage MarkButton(int size, Face face, const std::function<void(QPainter&, QRectF, QColor)>& mark)
{
    QImage image = Canvas(size, size, QColor(246, 249, 252));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    // ButtonFace draws nothing for these two states, but a button on the flat pane needs a visible
    // edge at rest, so a white framed face is drawn here. The other states, the disabled checked
    // one among them, go through ButtonFace and look like the rest of the buttons.
    if (face == Face::Normal || face == Face::Disabled) {
        p.setPen(QPen(QColor(200, 211, 224), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(r, 3, 3);
    } else {
        ButtonFace(p, r, face);
    }
    // The mark gets a box 4 pixels inside the edge: 13 by 13 in a button of 22, and 7 by 7 in the
    // 16 pixel picture of a music row.
    mark(p, r.adjusted(4, 4, -4, -4), Disabled(face) ? kInkDisabled : kInk);
    return image;
}

std::function<void(QPainter&, QRectF, QColor)> Letter(const char* text, bool bold, bool italic, bool underline)
{
    // The returned function copies its settings because it runs after Letter has returned. The
    // text is copied as a pointer and must therefore outlive the function, as a string literal
    // does.
    return [=](QPainter& p, QRectF r, QColor ink) {
        QFont font("DejaVu Serif");
        font.setPixelSize(13);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(text));
    };
}

std::function<void(QPainter&, QRectF, QColor)> AlignMark(int alignment)
{
    return [=](QPainter& p, QRectF r, QColor ink) {
        p.setPen(Stroke(ink, 1.4));
        // Four lines of different length show the alignment; with equal lengths the three marks
        // would look the same. In a box of 13 they are 13, 7.8, 11 and 6.5 long.
        const double widths[4] = {1.0, 0.6, 0.85, 0.5};
        for (int i = 0; i < 4; ++i) {
            const double w = r.width() * widths[i];
            const double y = r.top() + 1.5 + i * (r.height() - 3) / 3.0;
            // 0 starts the lines at the left, 1 centres them, and any other value sets them flush
            // right. The second line, 7.8 long in a box of 13, then starts at 0, 2.6 or 5.2 from
            // the left.
            const double x = alignment == 0 ? r.left() : alignment == 1 ? r.center().x() - w / 2 : r.right() - w;
            p.drawLine(QPointF(x, y), QPointF(x + w, y));
        }
    };
}

std::function<void(QPainter&, QRectF, QColor)> ColourMark(bool back)
{
    return [=](QPainter& p, QRectF r, QColor ink) {
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        // The background form paints a blue field with a white letter, and its bar below has the
        // same blue. The text form keeps the ink for the letter and shows its colour in a red bar.
        // Neither bar follows the colour that the user has chosen, since the pictures are fixed.
        if (back) {
            p.fillRect(r.adjusted(0, 0, 0, -3), QColor(52, 116, 196));
            p.setPen(Qt::white);
        } else {
            p.setPen(ink);
        }
        p.drawText(r.adjusted(0, -2, 0, -2), Qt::AlignCenter, "A");
        p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2.5), back ? QColor(52, 116, 196) : QColor(196, 60, 52));
    };
}

const Icon kHelpIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, "?");
};

const Icon kRepeatIcon = [](QPainter& p, QRectF r, QColor ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    // The arc leaves 60 degrees open at the right side, from 30 degrees below the horizontal to 30
    // above it, and the arrow head is placed near the upper end of that gap.
    p.drawArc(r.adjusted(1, 2, -1, -2), 30 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({QPointF(r.right() - 5, r.top() + 2), QPointF(r.right() - 1, r.top() + 5),
                              QPointF(r.right() - 5, r.top() + 8)}));
};

// A pane's title strip: a tool band with its title.
QImage PaneTitle(int w, int h, const char* title)
{
    QImage image = ToolBand(w, h, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    // The title keeps 10 pixels from both sides of the strip; the strip itself is a tool band, so
    // it has the same base line as the other bars of that pane.
    p.drawText(QRectF(10, 0, w - 20, h), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(title));
    return image;
}

void DrawStoryPaneArt()
{
    const QColor paneFace(246, 249, 252);
    const QImage face = Canvas(386, 262, paneFace);
    SaveUi("pane_face", face);
    // Project settings: the disc types and TV systems as checkable buttons, the field switch, OK and help.
    const struct
    {
        const char* name;
        const char* label;
        int w;
    } choices[] = {{"prj_dvd", "DVD", 70}, {"prj_vcd", "VCD", 70}, {"prj_svcd", "SVCD", 70},
                   {"prj_ntsc", "NTSC", 70}, {"prj_pal", "PAL", 70}};
    // The icon depends on the state as well as the face: a tick from Checked on and a small dot
    // before that. The ground is one flat colour, so row 0 is as good as any other.
    for (const auto& c : choices)
        SaveSet(c.name, 8, [&](Face f) { return LabelButton(face, 0, c.w, 24, f, f >= Face::Checked ? kCheckIcon : kBulletIcon, c.label); });
    SaveSet("prj_addfield", 8,
            [&](Face f) { return LabelButton(face, 0, 150, 24, f, f >= Face::Checked ? kCheckIcon : kBulletIcon, "Caption from"); });
    const QImage buttons = ToolBand(386, 36, false);
    SaveUi("pane_buttons", buttons);
    SaveSet("prj_ok", 4, [&](Face f) { return LabelButton(buttons, 5, 86, 26, f, kCheckIcon, "Apply"); });
    SaveSet("pane_help", 4, [&](Face f) { return LabelButton(buttons, 5, 70, 26, f, kHelpIcon, "Help"); });
    // The text pane: style, alignment and colour buttons, and the add button.
    SaveSet("txt_bold", 8, [&](Face f) { return MarkButton(22, f, Letter("B", true, false, false)); });
    SaveSet("txt_italic", 8, [&](Face f) { return MarkButton(22, f, Letter("I", false, true, false)); });
    SaveSet("txt_underline", 8, [&](Face f) { return MarkButton(22, f, Letter("U", false, false, true)); });
    // The number in the file name is the same value that AlignMark receives, so txt_align0,
    // txt_align1 and txt_align2 are left, centre and right.
    for (int a = 0; a < 3; ++a)
        SaveSet(std::string("txt_align") + std::to_string(a), 8, [&](Face f) { return MarkButton(22, f, AlignMark(a)); });
    SaveSet("txt_colortext", 4, [&](Face f) { return MarkButton(22, f, ColourMark(false)); });
    SaveSet("txt_colorback", 4, [&](Face f) { return MarkButton(22, f, ColourMark(true)); });
    SaveSet("txt_add", 4, [&](Face f) { return LabelButton(buttons, 5, 86, 26, f, kPlusIcon, "Add"); });
    // The music pane's buttons and the picture of each row.
    SaveSet("mus_import", 4, [&](Face f) { return LabelButton(buttons, 5, 86, 26, f, kPlusIcon, "Add..."); });
    SaveSet("mus_delete", 4, [&](Face f) { return LabelButton(buttons, 5, 86, 26, f, kCloseIcon, "Remove"); });
    SaveSet("mus_selectnone", 4, [&](Face f) { return LabelButton(buttons, 5, 104, 26, f, kBulletIcon, "Uncheck all"); });
    // A static picture, not a button: it uses the normal face to get the white framed ground and
    // ignores the ink it is offered in favour of the accent.
    SaveUi("audio", MarkButton(16, Face::Normal, [](QPainter& p, QRectF r, QColor) {
               p.setPen(Stroke(kAccent, 1.4));
               p.setBrush(kAccent);
               p.drawEllipse(QRectF(r.left(), r.bottom() - 3, 4, 3));
               p.drawLine(QPointF(r.left() + 4, r.bottom() - 1.5), QPointF(r.left() + 4, r.top()));
               p.drawLine(QPointF(r.left() + 4, r.top()), QPointF(r.right(), r.top() + 2));
           }));
    // The transition and effect pane: its two title strips, the album's ground and its buttons.
    SaveUi("transitions_title", PaneTitle(386, 28, "Transitions"));
    SaveUi("effects_title", PaneTitle(386, 28, "Picture effects"));
    SaveUi("album_ground", Canvas(386, 198, QColor(255, 255, 255)));
    // The checked form shows that the choice stays on, so this one has eight states, while the
    // plain command beside it has four.
    SaveSet("trn_repeat", 8, [&](Face f) { return LabelButton(buttons, 5, 120, 26, f, kRepeatIcon, "To every clip"); });
    SaveSet("trn_add", 4, [&](Face f) { return LabelButton(buttons, 5, 86, 26, f, kPlusIcon, "Add"); });
}

int main(int argc, char** argv)
{
    // The second folder is optional and switches on the icons for the desktop near the end. Any
    // other number of arguments ends here, before a picture is drawn.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: defaultskinart <output folder> [<icon theme folder>]\n");
        return 2;
    }
    // Must be set before the first save, because the Save functions build their paths from it.
    g_folder = argv[1];
    // Lets the program run without a display. The variable has to be set before the
    // QGuiApplication is constructed, since Qt chooses its platform there, and the last argument 0
    // keeps a value that the user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Fonts need a running QGuiApplication, so it must exist before the first picture with text
    // and live until the last one is drawn. The pointer to argc is kept by Qt, but argv[2] is
    // still read below, which relies on the folder names not being Qt's own options.
    QGuiApplication app(argc, argv);

    // The top bar: the frame's part with its buttons, and the top right bar with the menu button
    // and the logo.
    const QImage top = TopBand(1, 44);
    // The bars that carry these buttons are all made with a height of 44, like the one-pixel band
    // above. Buttons 36 high stand at row 4 and those of 28 at row 8, so both are centred.
    SaveUi("main_bar", TopBand(500, 44));
    SaveUi("topright_bar", TopBand(292, 44));
    SaveUi("fixback_bar", TopBand(340, 44));
    SaveSet("btn_fixback", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kBackIcon, "Back"); });
    SaveSet("btn_import", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kImportIcon, "Import"); });
    SaveSet("btn_enjoy", 4, [&](Face f) { return LabelButton(top, 4, 110, 36, f, kSlideshowIcon, "Slideshow"); });
    SaveSet("btn_storyboard", 8, [&](Face f) { return LabelButton(top, 4, 118, 36, f, kStoryboardIcon, "Storyboard"); });
    SaveSet("btn_showleft", 4, [&](Face f) { return IconButton(top, 8, 28, f, kShowLeftIcon); });
    SaveSet("btn_showinfo", 4, [&](Face f) { return IconButton(top, 8, 28, f, kShowInfoIcon); });
    SaveSet("btn_menu", 4, [&](Face f) { return IconButton(top, 8, 28, f, kMenuIcon); });
    // The logo is 30 rows high and stands at row 7 of the band, so it covers rows 7 to 36 of the
    // top right bar and has that part of the gradient as its ground.
    SaveUi("Logo", Logo(top, 7));

    // The left pane, the splitters and the margin.
    SaveUi("left_back", LeftBackground(220, 486));
    SaveSet("tab_library", 8, [](Face f) { return Tab(102, 30, f, "Library"); });
    SaveSet("tab_tags", 8, [](Face f) { return Tab(102, 30, f, "Tags"); });
    const QImage vbar = VerticalBar(7, 486);
    SaveUi("vsplit", vbar);
    // The grip's width of 7 is the thickness of the bar it is cut from, and the 40 is its length
    // along the bar. For the lying bars below the two numbers change places and `vertical` is
    // false.
    SaveSet("vsplit_btn", 4, [&](Face f) { return BarButton(vbar, 7, 40, f, true, kArrowLeft); });
    const QImage hbar = HorizontalBar(600, 7);
    SaveUi("hsplit", hbar);
    SaveSet("hsplit_btn", 4, [&](Face f) { return BarButton(hbar, 40, 7, f, false, kArrowDown); });
    const QImage storyBar = HorizontalBar(600, 9);
    SaveUi("storysplit", storyBar);
    SaveSet("storysplit_close", 4, [&](Face f) { return BarButton(storyBar, 40, 9, f, false, kSmallCross); });
    SaveUi("margin_strip", MarginStrip(7, 486));
    SaveUi("progress_normal", ProgressPanel());
    SaveUi("progress_highlight", ProgressBar());
    // The tips panel in the left pane's lower part: its bullets and the stop button of its progress.
    const QImage tipsBand = Canvas(1, 40, QColor(211, 224, 234));
    // A button of 16 leaves an icon box of 2 by 2, which is enough for the bullet because it uses
    // no more than the centre of the box.
    SaveSet("BtnTips", 4, [&](Face f) { return IconButton(tipsBand, 0, 16, f, kBulletIcon); });
    SaveSet("BtnstopDetect", 4, [&](Face f) { return IconButton(tipsBand, 0, 28, f, kStopIcon); });

    // The right pane's tool bars.
    const QImage tools = ToolBand(1, 40, false);
    SaveUi("right1_bar", ToolBand(96, 40, false));
    SaveUi("right2_bar", ToolBand(462, 40, true));
    // Browse and edit have checked forms, so that the bar can show which of the two modes is on;
    // the buttons after them are plain commands with four states.
    SaveSet("btn_browse", 8, [&](Face f) { return IconButton(tools, 6, 28, f, kBrowseIcon); });
    SaveSet("btn_edit", 8, [&](Face f) { return IconButton(tools, 6, 28, f, kEditIcon); });
    SaveSet("btn_sort", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kSortIcon); });
    SaveSet("btn_selectall", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kSelectAllIcon); });
    SaveSet("btn_search", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kSearchIcon); });
    SaveSet("btn_delete", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kDeleteIcon); });
    SaveSet("btn_layout", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kLayoutIcon); });
    SaveSet("btn_zoomin", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kZoomInIcon); });
    SaveSet("btn_zoomout", 4, [&](Face f) { return IconButton(tools, 6, 28, f, kZoomOutIcon); });
    SaveUi("bottom_bar", StatusBand(792, 26));

    // The storyboard pane and the full-window workspaces.
    SaveUi("story_command", ToolBand(924, 30, false));
    SaveUi("story_bar", ToolBand(778, 30, false));
    SaveUi("story_menu", StoryMenu(120, 150));
    SaveUi("wide_bar", TopBand(792, 44));
    SaveUi("functions_bar", ToolBand(792, 36, false));
    SaveSet("btn_back", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kBackIcon, "Library"); });
    // In the first header band of a scene list, on the band's colour: back to the videos.
    const QImage headerBand = Canvas(160, 30, QColor(0xF2, 0xF8, 0xFB));
    SaveSet("BtnMovie", 4, [&](Face f) { return LabelButton(headerBand, 2, 150, 26, f, kBackIcon, "Back to the videos"); });
    SaveSet("btn_setup", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kSetupIcon, "Settings"); });
    SaveSet("btn_preview", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kPreviewIcon, "Pages"); });
    SaveSet("btn_make", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kPrintIcon, "Print"); });
    SaveSet("btn_make_web", 4, [&](Face f) { return LabelButton(top, 4, 96, 36, f, kLayoutIcon, "Make"); });
    SaveSet("btn_close", 4, [&](Face f) { return IconButton(top, 8, 28, f, kCloseIcon); });
    SaveUi("pane_back", Canvas(200, 200, kPane));

    // The import popup and the menus' check mark.
    SaveUi("MenuImport", MenuBackground(262, 3 * 34));
    SaveUi("MenuImport_Device", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.6));
               p.setBrush(QColor(214, 228, 244));
               p.drawRoundedRect(QRectF(2.5, 7.5, 19, 13), 2.5, 2.5);
               p.drawRect(QRectF(8.5, 4.5, 7, 3));
               p.setBrush(Qt::white);
               p.drawEllipse(QPointF(12, 14), 4, 4);
           }));
    SaveUi("CD", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(QColor(150, 112, 34), 1.3));
               p.setBrush(QColor(246, 206, 104));
               p.drawRoundedRect(QRectF(2.5, 6.5, 19, 13), 2, 2);
               p.setBrush(QColor(252, 226, 146));
               p.drawRect(QRectF(2.5, 4.5, 8, 3));
           }));
    SaveUi("MenuImport_Disc", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(QColor(150, 112, 34), 1.3));
               p.setBrush(QColor(246, 206, 104));
               p.drawRoundedRect(QRectF(2.5, 6.5, 19, 13), 2, 2);
               p.setPen(Stroke(kAccent, 1.8));
               p.setBrush(Qt::NoBrush);
               p.drawArc(QRectF(8, 9, 8, 8), 30 * 16, 280 * 16);
           }));
    // The selection menus' pictures: turning, the file manager, the slideshow, fixing, the
    // storyboard, e-mail and printing.
    for (const bool right : {true, false})
        SaveUi(right ? "rotateRight" : "rotateLeft", MenuPicture([right](QPainter& p) {
                   p.setPen(Stroke(kAccent, 2.0));
                   p.setBrush(Qt::NoBrush);
                   // The left arc is the right one mirrored about the middle of the picture: 180 -
                   // 200 gives the start of -20 degrees, and the sweep changes its sign. The arrow
                   // head moves in the same way, from 17.5 to 24 - 17.5 = 6.5.
                   p.drawArc(QRectF(5, 5, 14, 14), right ? 200 * 16 : -20 * 16, right ? -250 * 16 : 250 * 16);
                   p.setPen(Qt::NoPen);
                   p.setBrush(kAccent);
                   const double x = right ? 17.5 : 6.5;
                   p.drawPolygon(QPolygonF({QPointF(x - 4, 10), QPointF(x + 4, 10), QPointF(x, 15)}));
               }));
    SaveUi("LocateDisc", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(QColor(150, 112, 34), 1.3));
               p.setBrush(QColor(246, 206, 104));
               p.drawRoundedRect(QRectF(2.5, 6.5, 15, 11), 2, 2);
               p.setPen(Stroke(kInk, 1.8));
               p.setBrush(Qt::white);
               p.drawEllipse(QPointF(15, 14), 4, 4);
               p.drawLine(QPointF(18, 17), QPointF(21.5, 20.5));
           }));
    SaveUi("fullScreen", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.4));
               p.setBrush(QColor(214, 228, 244));
               p.drawRect(QRectF(3.5, 5.5, 17, 13));
               p.setPen(Qt::NoPen);
               p.setBrush(kAccent);
               p.drawPolygon(QPolygonF({QPointF(10, 8.5), QPointF(16, 12), QPointF(10, 15.5)}));
           }));
    SaveUi("fix", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 2.2));
               p.drawLine(QPointF(5, 19), QPointF(15, 9));
               p.setPen(Stroke(kAccent, 1.4));
               for (const QPointF& c : {QPointF(17, 5), QPointF(20, 10), QPointF(13, 4)}) {
                   p.drawLine(c - QPointF(1.5, 0), c + QPointF(1.5, 0));
                   p.drawLine(c - QPointF(0, 1.5), c + QPointF(0, 1.5));
               }
           }));
    SaveUi("AddWorkSpace", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(QColor(214, 228, 244));
               // Three cells 5 wide with a step of 7 start at 2.5 and end at 21.5, and the plus
               // sign above is drawn over the right part of the strip in the accent colour.
               for (int i = 0; i < 3; ++i)
                   p.drawRect(QRectF(2.5 + 7 * i, 9.5, 5, 8));
               p.setPen(Stroke(kAccent, 2.0));
               p.drawLine(QPointF(17, 3), QPointF(17, 9));
               p.drawLine(QPointF(14, 6), QPointF(20, 6));
           }));
    SaveUi("Email", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(Qt::white);
               p.drawRect(QRectF(3.5, 6.5, 17, 12));
               p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
           }));
    SaveUi("Print", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 1.3));
               p.setBrush(Qt::white);
               p.drawRect(QRectF(7.5, 3.5, 9, 6));
               p.setBrush(QColor(214, 228, 244));
               p.drawRoundedRect(QRectF(3.5, 9.5, 17, 8), 1.5, 1.5);
               p.setBrush(Qt::white);
               p.drawRect(QRectF(7.5, 14.5, 9, 6));
           }));
    SaveUi("MenuChecked", MenuPicture([](QPainter& p) {
               p.setPen(Stroke(kInk, 2.2));
               p.drawPolyline(QPolygonF({QPointF(6, 12.5), QPointF(10, 16.5), QPointF(18, 7.5)}));
           }));

    // The progress popup and the missing-file picture.
    SaveUi("progress_normal", ProgressPanelPicture(540, 84, kBandTop, kBandBottom, kBandLine, Qt::white, kToolLine));
    SaveUi("progress_highlight", ProgressBarPicture(342, 12, kAccentLight, kAccent));
    SaveUi("Miss", MissingPicture(QColor(251, 252, 254)));

    // The empty list, the About picture, music items' picture and the program's icon.
    SaveUi("EmptyLibrary", EmptyLibraryPicture(QColor(251, 252, 254)));
    SaveJp("About", AboutPicture(440, 250));
    SaveJp("musicThumbnail", MusicPicture(160, 120));
    // The preview player's picture while a music file plays, its texts written over its top.
    SaveJp("musicBigThumbnail", MusicPicture(320, 240));
    SavePng("Tavelor", ProgramIcon(64));
    // The same icon for the desktop's menus and file managers, drawn at each size of the icon theme.
    if (argc == 3)
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            // The folders follow the layout of icon themes, for example 48x48/apps below the given
            // folder. The icon is drawn anew for each size instead of being scaled, which keeps
            // its edges sharp.
            const std::string folder =
                std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
            const std::string path = folder + "/tavelor.png";
            // The folders are created first because saving an image does not create them. If that
            // fails the save is not tried, and either failure is reported once with the full path
            // and leads to the exit code 1.
            if (!QDir().mkpath(QString::fromStdString(folder)) ||
                !ProgramIcon(size).save(QString::fromStdString(path), "PNG"))
                Fail(path);
        }

    // The marks over thumbnails and the field icons (the language's icon folder beside the skin's).
    SaveUi("video_type", VideoMark(false));
    SaveUi("video_clip", VideoMark(true));
    SaveUi("birthday", BirthdayMark());
    SaveUi("DragHand", DragHandMark());
    SaveUi("TreePlus", TreeButton(false));
    SaveUi("TreeMinus", TreeButton(true));
    SaveUi("TreeFolder", TreeFolder(false));
    SaveUi("TreeFolderOpen", TreeFolder(true));
    SaveUi("TreeResult", TreeResult());
    SaveUi("TagView", TagCheck(true));
    // The loop index serves both as the number RadioMark expects and as the index of the suffix,
    // which works because both use the order normal, mouse over, pressed, disabled.
    for (int face = 0; face < 4; ++face)
        SaveUi(std::string("radio_print") + kFaceSuffix[face], RadioMark(face));
    SaveUi("TagNoView", TagCheck(false));
    SaveUi("TagDefault", TagDefaultPicture());
    SaveUi("TagTreeNodeFold", TagFold(false));
    SaveUi("TagTreeNodeUnFold", TagFold(true));
    SaveUi("search_drag", SearchDragPicture());
    // The mark is empty, so this is the bare tag: the ground on which a mark can be placed later.
    SaveUi("BackTagIcon", TagPicture(Qt::white, [](QPainter&) {}));
    // The legend of the marks on thumbnails in the tips panel: a selected thumbnail, a field's icon
    // and the tag of the Tags tab.
    SaveUi("TipsCheckBox", TipsSelectedMark());
    // The list of icons is a temporary, but it lives until the end of the whole statement, so the
    // reference to its first element stays valid while OnTipsPanel makes its copy. The first
    // element is the coloured disc of the first field.
    SaveUi("TipsField", OnTipsPanel(FieldIcons().front()));
    // This picture was drawn on the light tree colour, so that colour is passed as the key; with
    // the default magenta nothing would be replaced.
    SaveUi("TipsTag", OnTipsPanel(TagDefaultPicture(), kTreeKey));
    // The icons go into a folder beside the skin's, reached through its parent, so one run writes
    // outside the folder given on the command line as well.
    const std::string icons = g_folder + "/../Icons0";
    // The result is not tested because false also means that the folder was there already, which
    // is the normal case on a second run.
    std::filesystem::create_directories(icons);
    // The pictures are passed in the order in which FieldIcons builds them, with the colour and
    // grey pairs first, so that order is part of what is written.
    g_failed |= !SaveIconSet(icons, "FieldIcon", FieldIcons());
    // These functions take no arguments and prepare their own bands; what they need from here is
    // g_folder and the running QGuiApplication. A new group of pictures is added by one more call
    // before the return.
    DrawPlayerAndSlideshowArt();
    DrawStoryboardArt();
    DrawPictureEditArt();
    DrawLeftPaneBarsArt();
    DrawPrintSettingsArt();
    DrawOptionPaneArt();
    DrawStoryEditorArt();
    DrawStoryPaneArt();
    DrawVideoToolsArt();
    // The exit code sums up the whole run: 1 if any save reported a failure, although the other
    // pictures have been written, and 0 otherwise.
    return g_failed ? 1 : 0;
}
