/*
 * Implements drawing contexts and fonts on top of Qt, with a QImage as the surface. Attach sets a
 * context's target and tests that Qt can paint on it; drawing operations then take a painter from
 * Begin, which applies the clip and origin of the current state. Rectangles, frames and straight
 * lines end in Fill, slanted or patterned ones in PlotPoints, and pictures in Blit. Text is
 * measured and drawn from a font's glyph cache where possible and by Qt's shaper otherwise. A
 * painter kept open must be ended with Finish before its image is replaced or destroyed.
 */
#include "Platform/ui/drawing/Dc.h"

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Blit smooths scaled pictures for kHalftone alone; every other stretch mode, this initial one
// included, samples without smoothing.
constexpr int kColorOnColor = 3;
constexpr int kHalftone = 4;
// The clip functions answer 0 on failure and otherwise one of these two, so a clip of several
// rectangles is also reported as kSimpleRegion.
constexpr int kNullRegion = 1;
constexpr int kSimpleRegion = 2;

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF ToColorRef(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
// The right and bottom edges of a RECT lie outside it, so 10 to 20 becomes a width of 10.
// QRect::right() then gives 19, which is why later code adds widths instead of using it as an
// edge.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The pixel layouts that blits read and picture contexts draw on. Callers must test for
// Format_Invalid, which also stands for 1-bit pictures.
QImage::Format FormatForDepth(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 32: return QImage::Format_RGB32;
    case 24: return QImage::Format_BGR888;
    case 16: return QImage::Format_RGB16;
    case 8: return QImage::Format_Grayscale8;
    default: return QImage::Format_Invalid;
    }
}

// The system's default dialog font: Tahoma at 8 points on a 96-dpi screen.
LOGFONT DefaultLogFont()
{
    // 8 points are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The minus sign makes
    // CreateFontIndirect take it as the character height, not the cell height.
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return lf;
}

// A negative extent runs from the origin backwards and includes the origin's pixel.
QRect Extent(int x, int y, int width, int height)
{
    // With x = 10 and width = -3 the result starts at 8 and is 3 wide, covering pixels 8, 9 and
    // 10.
    if (width < 0) {
        x += width + 1;
        width = -width;
    }
    if (height < 0) {
        y += height + 1;
        height = -height;
    }
    return QRect(x, y, width, height);
}

// Codes not listed, SRCCOPY among them, copy the source over the target. Codes that need no source
// are handled by StretchBlt before it gets here.
QPainter::CompositionMode BlitMode(DWORD rop)
{
    switch (rop) {
    case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    case SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_Source;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

// Texts of the scripts that need no shaping (Latin, Greek, Cyrillic and their punctuation), all of
// whose characters the font itself holds, are measured and drawn glyph by glyph from this cache,
// as the system's own text output does, without kerning. Other texts go through the text shaper.
struct CFont::GlyphCache
{
    explicit GlyphCache(const QFont& font) : raw(QRawFont::fromFont(font)) {}

    struct Glyph
    {
        quint32 index = 0; // 0: the font has no glyph of its own for the character
        qreal advance = 0;
    };

    // The glyphs of a simple text with their pen positions; false for a text that is not simple.
    bool Layout(const QString& text, QList<quint32>* indexes, QList<QPointF>* positions, qreal* width)
    {
        // Without a usable raw font every text counts as not simple, which sends callers to the
        // shaper.
        if (!raw.isValid())
            return false;
        // The width is written only on success. With advances of 6.5 and 4 the pens stand at 0 and
        // 6.5 and the width is 10.5.
        qreal x = 0;
        // Both lists are given together, or both are null when only the width is wanted. After a
        // false return their contents are incomplete and must not be used.
        if (indexes) {
            indexes->resize(text.size());
            positions->resize(text.size());
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // The text is read one UTF-16 unit at a time. Surrogates fall outside the simple
            // ranges, so a character made of two units never reaches the cache.
            if (!Simple(c))
                return false;
            // Characters the font lacks are cached too, with index 0, so the font is asked only
            // once for each.
            auto it = glyphs.find(c);
            if (it == glyphs.end()) {
                Glyph g;
                const QChar ch(c);
                int count = 1;
                if (raw.glyphIndexesForChars(&ch, 1, &g.index, &count) && count == 1 && g.index != 0) {
                    QPointF advance;
                    raw.advancesForGlyphIndexes(&g.index, &advance, 1);
                    g.advance = advance.x();
                } else {
                    // The failed lookup may have left a value here, and 0 is what marks the
                    // character as missing.
                    g.index = 0;
                }
                it = glyphs.emplace(c, g).first;
            }
            // One missing character rejects the whole text, because only the shaper can take
            // glyphs from a substitute font.
            if (it->second.index == 0)
                return false;
            if (indexes) {
                (*indexes)[i] = it->second.index;
                (*positions)[i] = QPointF(x, 0);
            }
            x += it->second.advance;
        }
        *width = x;
        return true;
    }

    // Cuts a simple text to the longest start that fits `width` with an ellipsis after it, as the
    // shaper's eliding does; false when the font draws no ellipsis glyph by glyph.
    bool Elide(QString* text, qreal width)
    {
        // The single ellipsis character is preferred, then three full stops. If the font has
        // neither, the text is left unchanged for the shaper to elide.
        QString ellipsis(QChar(0x2026));
        qreal ellipsisWidth = 0;
        if (!Layout(ellipsis, nullptr, nullptr, &ellipsisWidth)) {
            ellipsis = QStringLiteral("...");
            if (!Layout(ellipsis, nullptr, nullptr, &ellipsisWidth))
                return false;
        }
        // With a width of 50, an ellipsis of 9 and advances of 10, four characters stay (40 + 9 =
        // 49) and the fifth would make 59. When not even one fits, the ellipsis stands alone, even
        // if it is wider than the space.
        qreal x = 0;
        qsizetype kept = 0;
        for (; kept < text->size(); ++kept) {
            // Relies on a successful Layout of this same text beforehand, which put every
            // character in the cache. An unknown one would be inserted here with no advance and no
            // glyph.
            const qreal advance = glyphs[(*text)[kept].unicode()].advance;
            if (x + advance + ellipsisWidth > width)
                break;
            x += advance;
        }
        *text = text->left(kept) + ellipsis;
        return true;
    }

    // The gaps matter as much as the ranges: control characters such as tab and line feed, the
    // combining marks from 0x300 to 0x36F, the zero-width and direction marks from 0x200B and the
    // separators from 0x2028 all need the shaper.
    static bool Simple(char16_t c)
    {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300) || (c >= 0x370 && c < 0x590) ||
               (c >= 0x1E00 && c < 0x200B) || (c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x2060) ||
               (c >= 0x20A0 && c < 0x20D0) || (c >= 0x2100 && c < 0x2190);
    }

    QRawFont raw;
    // Entries hold for this one font only; CreateFontIndirect drops the whole cache when the font
    // changes.
    std::unordered_map<char16_t, Glyph> glyphs;
};

// Constructor and destructor are defined here because destroying m_glyphs needs the complete
// GlyphCache type.
CFont::CFont() = default;
CFont::~CFont() = default;

// Builds the cache at first use, so even measuring through a const font can change the object. The
// reference holds until the next CreateFontIndirect.
CFont::GlyphCache& CFont::Glyphs() const
{
    if (!m_glyphs)
        m_glyphs = std::make_unique<GlyphCache>(Font());
    return *m_glyphs;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont)
{
    if (!logFont)
        return FALSE;
    m_logFont = *logFont;
    // The caller's name may fill the whole array; this guarantees an end for the string conversion
    // below.
    m_logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    auto font = std::make_unique<QFont>(QString::fromUtf8(m_logFont.lfFaceName));
    LONG height = m_logFont.lfHeight;
    if (height < 0) {
        font->setPixelSize(-height);
    } else if (height > 0) {
        // A positive height is the cell (ascent + descent), larger than the character height.
        font->setPixelSize(height);
        // Qt sizes fonts by character height, so the size is scaled down by the ratio of the two.
        // For a height of 16 whose cell measures 19, the font is set to 16 * 16 / 19 = 13 pixels.
        int cell = QFontMetrics(*font).height();
        if (cell > height)
            font->setPixelSize(std::max(1, height * height / cell));
    } else {
        font->setPixelSize(12);
    }
    // Qt accepts weights from 1 to 1000. Zero means no preference and leaves Qt's normal weight.
    if (m_logFont.lfWeight > 0)
        font->setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(m_logFont.lfWeight, 1, 1000)));
    font->setItalic(m_logFont.lfItalic != 0);
    font->setUnderline(m_logFont.lfUnderline != 0);
    font->setStrikeOut(m_logFont.lfStrikeOut != 0);
    constexpr BYTE kNonAntialiasedQuality = 3;
    font->setStyleStrategy(m_logFont.lfQuality == kNonAntialiasedQuality ? QFont::NoAntialias : QFont::PreferAntialias);
    // The system's text output does not kern; the glyph-by-glyph drawing of simple texts neither.
    font->setKerning(false);
    m_font = std::move(font);
    // The cached glyph indexes and advances belong to the previous font; the next call of Glyphs
    // builds them anew.
    m_glyphs.reset();
    return TRUE;
}

BOOL CFont::CreatePointFont(int tenthsOfPoint, const char* faceName)
{
    LOGFONT lf{};
    // Tenths of a point become pixels at 96 dpi, with 360 added to round to the nearest. For 90 (9
    // points) this is (8640 + 360) / 720 = 12.
    lf.lfHeight = -((tenthsOfPoint * 96 + 360) / 720);
    lf.lfWeight = FW_NORMAL;
    // The record starts zeroed and the last byte is never written, so a name that is too long is
    // cut and still terminated.
    std::strncpy(lf.lfFaceName, faceName ? faceName : "Tahoma", LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// Answers the description as it was requested, not the pixel size worked out from it. It fails
// until a font has been created.
BOOL CFont::GetLogFont(LOGFONT* logFont) const
{
    if (!m_font || !logFont)
        return FALSE;
    *logFont = m_logFont;
    return TRUE;
}

bool CFont::IsValid() const { return m_font != nullptr; }

// Gives a usable font even before one is created, so callers need no null check.
const QFont& CFont::Font() const
{
    static const QFont fallback;
    return m_font ? *m_font : fallback;
}

// ---------------------------------------------------------------------------------------------

struct CDC::Impl
{
    // Everything SaveDC stores and RestoreDC brings back. Font, pen and brush are borrowed
    // pointers, so the objects must live as long as they are selected or held in a saved state.
    // The target, its bitmap and the kept painter are not part of it.
    struct State
    {
        COLORREF textColor, bkColor;
        int bkMode, rop2, stretchMode;
        CFont* font;
        CPen* pen;
        CBrush* brush;
        POINT position;
        std::optional<QRegion> clip; // in pixels of the target
        QPoint origin;               // the logical point drawn at the target's (0, 0)
    };

    // Borrowed, unless it points at the bitmap below. It can be set while valid is false; the
    // pixels can then still be read by GetPixel or as a blit's source.
    QImage* target = nullptr;
    bool valid = false;
    // Declared before the kept painter, so that members are destroyed in the order Qt needs:
    // painter first, image after.
    std::unique_ptr<QImage> bitmap; // a bitmap of the context's own
    std::unique_ptr<QPainter> kept; // open for the context's life when it alone draws on its target
    State s{0, 0xFFFFFF, OPAQUE, R2_COPYPEN, kColorOnColor, nullptr, nullptr, nullptr, {0, 0}, std::nullopt, QPoint()};
    std::vector<State> saved;
    CFont defaultFont;
    CPen defaultPen;
    CBrush defaultBrush;

    // A font that is selected but not yet created counts as none, and text falls back to the
    // default font.
    const CFont& Font() const { return s.font && s.font->IsValid() ? *s.font : defaultFont; }
    const CPen& Pen() const { return s.pen ? *s.pen : defaultPen; }
    const CBrush& Brush() const { return s.brush ? *s.brush : defaultBrush; }

    // A painter for one operation, with the context's clip and origin. Contexts over a window's or
    // a picture's pixels keep none open, so that several contexts of one window or picture can be
    // used at once, as the system's contexts can; a context with a bitmap of its own keeps one open
    // (opening a painter costs about as much as filling a cell), and each operation works on a
    // saved state of it.
    class Painter
    {
    public:
        explicit Painter(const Impl& impl) : m_painter(impl.kept.get())
        {
            if (m_painter) {
                // What operations change and others rely on is set back; pens, brushes and fonts
                // each operation sets for itself.
                m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                if (impl.s.clip)
                    m_painter->setClipRegion(*impl.s.clip);
                else if (m_painter->hasClipping())
                    m_painter->setClipping(false);
                // The origin is subtracted: with an origin of (100, 50), logical point (100, 50)
                // lands on pixel (0, 0).
                const QTransform origin = QTransform::fromTranslate(-impl.s.origin.x(), -impl.s.origin.y());
                if (m_painter->worldTransform() != origin)
                    m_painter->setWorldTransform(origin);
                return;
            }
            // Opened for this operation and ended when the returned object leaves scope, which
            // frees the image for the next painter.
            m_painter = &m_own.emplace(impl.target);
            m_painter->setRenderHint(QPainter::Antialiasing, false);
            m_painter->setRenderHint(QPainter::TextAntialiasing, true);
            // The clip goes in before the translation: a painter reads a clip region in its
            // current coordinates, and this one is in pixels of the target.
            if (impl.s.clip)
                m_painter->setClipRegion(*impl.s.clip);
            if (!impl.s.origin.isNull())
                m_painter->translate(-impl.s.origin);
        }
        // m_painter may point into m_own, so a copy would refer to the painter of another object.
        // Begin can still return one by value, because the result is built directly in the
        // caller's variable.
        Painter(const Painter&) = delete;
        Painter& operator=(const Painter&) = delete;
        QPainter* operator->() { return m_painter; }
        QPainter& operator*() { return *m_painter; }

    private:
        QPainter* m_painter;
        std::optional<QPainter> m_own;
    };
    Painter Begin() const { return Painter(*this); }

    // Needs a target when no clip is set; callers check for one first.
    QRegion ClipOrAll() const { return s.clip ? *s.clip : QRegion(target->rect()); }

    // One line's width as it is drawn: glyph by glyph for simple texts, shaped for others.
    int Advance(const QString& text) const
    {
        // The width is rounded up, 10.5 to 11, just as DrawText does it, so measured and drawn
        // texts agree.
        qreal width = 0;
        if (Font().Glyphs().Layout(text, nullptr, nullptr, &width))
            return static_cast<int>(std::ceil(width));
        return QFontMetrics(Font().Font()).horizontalAdvance(text);
    }

    // A clip that leaves the whole target is no clip: every operation would set it for nothing.
    void SetClip(const QRegion& clip)
    {
        // An empty region has no rectangles, so it fails this test and is stored as a clip that
        // lets nothing through, instead of being taken for no clip.
        if (clip.rectCount() == 1 && clip.boundingRect().contains(target->rect()))
            s.clip.reset();
        else
            s.clip = clip;
    }

    // Pixels of lines and frames, drawn as the binary raster operation says.
    void PlotPoints(const QList<QPoint>& points, COLORREF color)
    {
        if (points.isEmpty())
            return;
        QColor c = ToQColor(color);
        auto painter = Begin();
        // R2_NOT ignores the colour and R2_BLACK and R2_WHITE replace it, which is why the pen is
        // set only after the switch. Modes not listed draw as a plain copy.
        switch (s.rop2) {
        case R2_NOT: painter->setCompositionMode(QPainter::RasterOp_NotDestination); break;
        case R2_XORPEN: painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
        case R2_BLACK: c = Qt::black; painter->setCompositionMode(QPainter::CompositionMode_Source); break;
        case R2_WHITE: c = Qt::white; painter->setCompositionMode(QPainter::CompositionMode_Source); break;
        default: painter->setCompositionMode(QPainter::CompositionMode_Source); break;
        }
        painter->setPen(QPen(c, 1));
        painter->drawPoints(points.data(), static_cast<int>(points.size()));
    }

    // The default mode overwrites the pixels, so filling overlapping areas in one colour is
    // harmless. The drawing mode set by SetROP2 is not consulted here; callers that honour it must
    // do so themselves.
    void Fill(const QRect& r, const QColor& c, QPainter::CompositionMode mode = QPainter::CompositionMode_Source)
    {
        auto painter = Begin();
        painter->setCompositionMode(mode);
        painter->fillRect(r, c);
    }
};

// Without a target the context is not valid and draws nothing, but its settings can be changed and
// text can be measured in the default font.
CDC::CDC() : m_impl(std::make_unique<Impl>())
{
    LOGFONT lf = DefaultLogFont();
    m_impl->defaultFont.CreateFontIndirect(&lf);
}

CDC::CDC(QImage* target) : CDC() { Attach(target); }

CDC::~CDC() { Finish(); }

void CDC::Attach(QImage* target)
{
    // Qt cannot paint on indexed images. A refused image leaves the context's target and validity
    // as they were.
    if (!target || target->isNull() || target->format() == QImage::Format_Indexed8)
        return;
    m_impl->target = target;
    // The probe needs the image free, since Qt allows one painter at a time on an image. A kept
    // painter must therefore be finished before attaching and may be opened only after this
    // returns.
    QPainter probe(target);
    m_impl->valid = probe.isActive();
}

void CDC::Finish()
{
    // A kept painter ends before its target goes.
    m_impl->kept.reset();
}

// Does nothing on a context that is not valid or already keeps a painter. While the painter is
// open, no other can be opened on the same image. The hints match those of the painters opened for
// single operations.
void CDC::KeepPainter()
{
    if (!m_impl->valid || m_impl->kept)
        return;
    m_impl->kept = std::make_unique<QPainter>(m_impl->target);
    m_impl->kept->setRenderHint(QPainter::Antialiasing, false);
    m_impl->kept->setRenderHint(QPainter::TextAntialiasing, true);
}

void CDC::CreateBitmap(int width, int height, COLORREF fill)
{
    // The kept painter may still be open on the bitmap that the next line destroys.
    Finish();
    // At least one pixel each way, because an image without pixels would be null and Attach would
    // refuse it.
    m_impl->bitmap = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    m_impl->bitmap->fill(ToQColor(fill));
    Attach(m_impl->bitmap.get());
    KeepPainter();
}

// The area is in pixels of the target, unlike the logical coordinates IntersectClipRect and
// SelectClipRect take.
void CDC::ClipTo(const QRegion& area) { m_impl->SetClip(area); }

// Takes over the target, clip and origin, so both contexts place the same coordinates on the same
// pixels; colours and selected objects stay separate. The other context must have no painter open
// at this moment, or the probe in Attach fails.
void CDC::ShareTarget(const CDC& other)
{
    Finish();
    Attach(other.m_impl->target);
    m_impl->s.clip = other.m_impl->s.clip;
    m_impl->s.origin = other.m_impl->s.origin;
    KeepPainter();
}

bool CDC::IsValid() const { return m_impl->valid; }

// These setters answer the previous value, so a caller can put it back afterwards. None of them
// needs a target.
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_impl->s.textColor, color); }
COLORREF CDC::GetTextColor() const { return m_impl->s.textColor; }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(m_impl->s.bkColor, color); }
COLORREF CDC::GetBkColor() const { return m_impl->s.bkColor; }
int CDC::SetBkMode(int mode) { return std::exchange(m_impl->s.bkMode, mode); }
int CDC::GetBkMode() const { return m_impl->s.bkMode; }
int CDC::SetROP2(int mode) { return std::exchange(m_impl->s.rop2, mode); }
int CDC::SetStretchBltMode(int mode) { return std::exchange(m_impl->s.stretchMode, mode); }
// The first selection answers null, as the default objects are never handed out. Selecting that
// null again brings the default back.
CFont* CDC::SelectObject(CFont* font) { return std::exchange(m_impl->s.font, font); }
CPen* CDC::SelectObject(CPen* pen) { return std::exchange(m_impl->s.pen, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return std::exchange(m_impl->s.brush, brush); }

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    // As the framework's own fill does, the fill colour becomes the background colour.
    m_impl->s.bkColor = color;
    // The background colour has changed even when nothing can be drawn.
    if (IsValid())
        m_impl->Fill(ToQRect(rect), ToQColor(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    FillSolidRect(RECT{x, y, x + cx, y + cy}, color);
}

void CDC::FillRect(const RECT& rect, const CBrush* brush)
{
    if (IsValid() && brush && !brush->isNull)
        m_impl->Fill(ToQRect(rect), ToQColor(brush->color));
}

void CDC::FrameRect(const RECT& rect, const CBrush* brush)
{
    if (!IsValid() || !brush || brush->isNull || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    QColor c = ToQColor(brush->color);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Four strips of one pixel inside the rectangle: for 0, 0, 10, 5 these are rows 0 and 4 and
    // columns 0 and 9. The corners are filled twice, with the same colour.
    m_impl->Fill(QRect(rect.left, rect.top, w, 1), c);
    m_impl->Fill(QRect(rect.left, rect.bottom - 1, w, 1), c);
    m_impl->Fill(QRect(rect.left, rect.top, 1, h), c);
    m_impl->Fill(QRect(rect.right - 1, rect.top, 1, h), c);
}

void CDC::InvertRect(const RECT& rect)
{
    // The inverting mode ignores the white given here. Inverting the same area twice restores it.
    if (IsValid())
        m_impl->Fill(ToQRect(rect), Qt::white, QPainter::RasterOp_NotDestination);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!IsValid())
        return FALSE;
    // Corners may come in any order; after the swaps, right and bottom lie just outside the
    // rectangle.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const CBrush& brush = m_impl->Brush();
    if (!brush.isNull)
        m_impl->Fill(QRect(left, top, right - left, bottom - top), ToQColor(brush.color));
    const CPen& pen = m_impl->Pen();
    if (pen.style != PS_NULL) {
        QColor c = ToQColor(pen.color);
        // The border lies inside the rectangle and is at least one pixel thick, even for a pen of
        // width 0. It stops at half the smaller side, rounded up: a pen of 5 on a 10 by 6
        // rectangle gives min(5, 5, 3) = 3, and the strips meet in the middle.
        int t = std::max(1, std::min({pen.width, (right - left + 1) / 2, (bottom - top + 1) / 2}));
        m_impl->Fill(QRect(left, top, right - left, t), c);
        m_impl->Fill(QRect(left, bottom - t, right - left, t), c);
        m_impl->Fill(QRect(left, top, t, bottom - top), c);
        m_impl->Fill(QRect(right - t, top, t, bottom - top), c);
    }
    return TRUE;
}

POINT CDC::MoveTo(int x, int y) { return std::exchange(m_impl->s.position, POINT{x, y}); }

BOOL CDC::LineTo(int x, int y)
{
    // The position moves to the end point even when nothing is drawn.
    POINT from = std::exchange(m_impl->s.position, POINT{x, y});
    const CPen& pen = m_impl->Pen();
    if (!IsValid() || pen.style == PS_NULL)
        return IsValid();
    // Rows and columns of pixels, as table lines and frames are, fill a one-pixel rectangle.
    const bool plain = pen.style == PS_SOLID && pen.width <= 1 &&
                       (m_impl->s.rop2 == R2_COPYPEN || m_impl->s.rop2 == R2_BLACK || m_impl->s.rop2 == R2_WHITE);
    if (plain && (from.x == x || from.y == y)) {
        const QColor c = m_impl->s.rop2 == R2_BLACK ? QColor(Qt::black)
                         : m_impl->s.rop2 == R2_WHITE ? QColor(Qt::white)
                                                      : ToQColor(pen.color);
        // The start pixel is drawn and the end pixel is not, in both directions: from 2 to 6 fills
        // 2 to 5, from 6 to 2 fills 3 to 6. A line that ends where it starts draws nothing.
        if (from.y == y && from.x != x)
            m_impl->Fill(QRect(QPoint(x > from.x ? from.x : x + 1, y), QPoint(x > from.x ? x - 1 : from.x, y)), c);
        else if (from.x == x && from.y != y)
            m_impl->Fill(QRect(QPoint(x, y > from.y ? from.y : y + 1), QPoint(x, y > from.y ? y - 1 : from.y)), c);
        return TRUE;
    }
    // Pens wider than one pixel are drawn solid by Qt; pen style and drawing mode play no part.
    if (pen.width > 1) {
        auto painter = m_impl->Begin();
        painter->setPen(QPen(ToQColor(pen.color), pen.width, Qt::SolidLine, Qt::FlatCap));
        painter->drawLine(from.x, from.y, x, y);
        return TRUE;
    }
    // Bresenham without the end point, so that joined lines do not draw their joints twice.
    QList<QPoint> points;
    // dy is kept negative, so err holds the balance between the two axes. From (0, 0) to (4, 2),
    // err starts at 2 and the pixels are (0, 0), (1, 1), (2, 1) and (3, 2).
    int dx = std::abs(x - from.x), dy = -std::abs(y - from.y);
    int sx = from.x < x ? 1 : -1, sy = from.y < y ? 1 : -1;
    int err = dx + dy, px = from.x, py = from.y, n = 0;
    while (px != x || py != y) {
        // Dots are one pixel on and one off; the other patterned styles are six on and three off.
        // The count includes skipped pixels and starts again with each line.
        bool on = pen.style == PS_SOLID || (pen.style == PS_DOT ? (n % 2 == 0) : (n % 9 < 6));
        if (on)
            points.append(QPoint(px, py));
        ++n;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
    m_impl->PlotPoints(points, pen.color);
    return TRUE;
}

void CDC::DrawFocusRect(const RECT& rect)
{
    if (!IsValid() || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    // Every other pixel of the frame, inverted: the same call again removes it.
    QList<QPoint> points;
    // Pixels are chosen by whether x + y is even, not by their distance from the corner, so the
    // pattern depends only on position.
    for (int x = rect.left; x < rect.right; ++x) {
        if ((x + rect.top) % 2 == 0)
            points.append(QPoint(x, rect.top));
        // In a rectangle one row high, top and bottom are the same row, and inverting its pixels
        // twice would leave them unchanged. The column loop avoids the corners and the second side
        // of a one-column rectangle for the same reason.
        if (rect.bottom - 1 > rect.top && (x + rect.bottom - 1) % 2 == 0)
            points.append(QPoint(x, rect.bottom - 1));
    }
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        if ((rect.left + y) % 2 == 0)
            points.append(QPoint(rect.left, y));
        if (rect.right - 1 > rect.left && (rect.right - 1 + y) % 2 == 0)
            points.append(QPoint(rect.right - 1, y));
    }
    // PlotPoints takes its mode from the state, so the caller's mode is set aside and put back.
    int rop = std::exchange(m_impl->s.rop2, R2_NOT);
    m_impl->PlotPoints(points, 0);
    m_impl->s.rop2 = rop;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color)
{
    // The clip and the target's bounds are in pixels, so the test uses the translated point, while
    // Fill below takes the logical one.
    const QPoint p = QPoint(x, y) - m_impl->s.origin;
    if (!IsValid() || !m_impl->target->rect().contains(p) || !m_impl->ClipOrAll().contains(p))
        return static_cast<COLORREF>(-1);
    m_impl->Fill(QRect(x, y, 1, 1), ToQColor(color));
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    // Reads the target directly, without regard to the clip, and works even where drawing is not
    // possible.
    const QPoint p = QPoint(x, y) - m_impl->s.origin;
    if (!m_impl->target || !m_impl->target->rect().contains(p))
        return static_cast<COLORREF>(-1);
    return ToColorRef(m_impl->target->pixel(p));
}

int CDC::DrawText(const char* text, int length, RECT* rect, UINT format)
{
    if (!text || !rect)
        return 0;
    // The length counts UTF-8 bytes, not characters; a negative one means the text ends at its
    // null.
    QString s = length < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, length);
    const QFont& font = m_impl->Font().Font();
    QFontMetrics metrics(font);
    // One line without mnemonics or tabs, as table cells and labels draw: measured once and drawn
    // at its place. The general layout below passes over the text three times.
    constexpr UINT kGeneral = DT_EXPANDTABS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS;
    if ((format & DT_SINGLELINE) && (format & DT_NOPREFIX) && !(format & kGeneral)) {
        const QRect box = ToQRect(*rect);
        CFont::GlyphCache& glyphs = m_impl->Font().Glyphs();
        QList<quint32> indexes;
        QList<QPointF> positions;
        qreal width = 0;
        bool simple = glyphs.Layout(s, &indexes, &positions, &width);
        int advance = simple ? static_cast<int>(std::ceil(width)) : metrics.horizontalAdvance(s);
        if ((format & DT_END_ELLIPSIS) && advance > box.width()) {
            // Elide may only follow a successful Layout of the same text, hence the test of simple
            // first.
            if (!simple || !glyphs.Elide(&s, std::max(box.width(), 0)))
                s = metrics.elidedText(s, Qt::ElideRight, std::max(box.width(), 0));
            // The text has changed, so indexes, positions and width must be worked out again to
            // match it.
            simple = glyphs.Layout(s, &indexes, &positions, &width);
            advance = simple ? static_cast<int>(std::ceil(width)) : metrics.horizontalAdvance(s);
        }
        const int height = metrics.height();
        // Measuring leaves the left and top edges alone and needs no target. Text shortened above
        // is measured in its shortened form.
        if (format & DT_CALCRECT) {
            rect->right = rect->left + advance;
            rect->bottom = rect->top + height;
            return height;
        }
        if (!IsValid() || s.isEmpty())
            return s.isEmpty() ? 0 : height;
        // A box from 10 with a width of 100 and a text of 40 puts a centred text at 10 + 30 = 40.
        // Text wider than the box starts left of it when centred or right-aligned. Centring wins
        // if both flags are set.
        const int x = (format & DT_CENTER)  ? box.left() + (box.width() - advance) / 2
                      : (format & DT_RIGHT) ? box.left() + box.width() - advance
                                            : box.left();
        const int y = (format & DT_VCENTER)  ? box.top() + (box.height() - height) / 2
                      : (format & DT_BOTTOM) ? box.top() + box.height() - height
                                             : box.top();
        auto painter = m_impl->Begin();
        // Intersecting keeps the context's own clip in force as well.
        if (!(format & DT_NOCLIP))
            painter->setClipRect(box, Qt::IntersectClip);
        // The background covers the text's own cell, not the whole box, and stays within the box
        // even with DT_NOCLIP.
        if (m_impl->s.bkMode == OPAQUE)
            painter->fillRect(QRect(x, y, advance, height).intersected(box), ToQColor(m_impl->s.bkColor));
        painter->setPen(ToQColor(m_impl->s.textColor));
        if (simple) {
            QGlyphRun run;
            run.setRawFont(glyphs.raw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            // A glyph run carries only glyphs, so underline and strike-out must be passed on from
            // the font.
            run.setUnderline(font.underline());
            run.setStrikeOut(font.strikeOut());
            // Qt places glyphs by their baseline, so the ascent is added to the top of the line.
            painter->drawGlyphRun(QPointF(x, y + metrics.ascent()), run);
        } else {
            painter->setFont(font);
            painter->drawText(QPoint(x, y + metrics.ascent()), s);
        }
        return height;
    }
    int flags = (format & DT_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    QRect box = ToQRect(*rect);
    // Measuring wrapped text takes the rectangle's width alone, its height being what is asked: a
    // rectangle of no height must not wrap at every word.
    if ((format & DT_CALCRECT) && (flags & Qt::TextWordWrap) && box.width() > 0 && box.height() <= 0)
        box.setHeight(1 << 20);
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // The path form keeps the file name at the end visible.
        Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        if (!(flags & Qt::TextWordWrap) || metrics.horizontalAdvance(s) > box.width())
            s = metrics.elidedText(s, mode, std::max(box.width(), 0), flags & Qt::TextShowMnemonic);
    }
    // A rectangle without a valid size is replaced by an empty one at the same corner, which keeps
    // the position for the measurement.
    QRect bounds = metrics.boundingRect(box.isValid() ? box : QRect(box.topLeft(), QSize(0, 0)), flags, s);
    if (flags & Qt::TextSingleLine) {
        // One line measures as the text's advance, the same figure GetTextExtent gives.
        QString shown = s;
        // Mnemonic marks are not drawn and must not be counted: "&File" measures as "File" and
        // "&&" as a single "&".
        if (flags & Qt::TextShowMnemonic)
            shown.replace(QRegularExpression("&(.)"), "\\1");
        bounds.setWidth(m_impl->Advance(shown));
        // The new width may differ from the one Qt aligned, so the bounds are aligned again; the
        // background fill below uses them.
        if (flags & Qt::AlignHCenter)
            bounds.moveLeft(box.left() + (box.width() - bounds.width()) / 2);
        else if (flags & Qt::AlignRight)
            bounds.moveRight(box.right());
    }
    if (format & DT_CALCRECT) {
        rect->right = rect->left + bounds.width();
        rect->bottom = rect->top + bounds.height();
        return bounds.height();
    }
    if (!IsValid() || s.isEmpty())
        return s.isEmpty() ? 0 : bounds.height();
    auto painter = m_impl->Begin();
    QPainter& p = *painter;
    if (!(format & DT_NOCLIP))
        p.setClipRect(box, Qt::IntersectClip);
    if (m_impl->s.bkMode == OPAQUE)
        p.fillRect(bounds.intersected(box), ToQColor(m_impl->s.bkColor));
    p.setFont(font);
    p.setPen(ToQColor(m_impl->s.textColor));
    // Qt lays the text out again from the box and flags; the bounds computed above serve only the
    // background and the return value.
    p.drawText(box, flags, s);
    return bounds.height();
}

BOOL CDC::TextOut(int x, int y, const char* text, int length)
{
    // The box is far larger than ordinary text, and with no alignment flags x and y are the top
    // left corner of the text, not its baseline. These flags also select the single-line path in
    // DrawText.
    RECT r{x, y, x + 100000, y + 100000};
    DrawText(text, length, &r, DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
    return IsValid();
}

SIZE CDC::GetTextExtent(const char* text, int length) const
{
    QString s = length < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, length);
    // The height is that of one line, whatever the text contains. No target is needed.
    return SIZE{m_impl->Advance(s), QFontMetrics(m_impl->Font().Font()).height()};
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop)
{
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (!IsValid())
        return FALSE;
    QRect dest = Extent(x, y, width, height);
    // These operations use only the target and the brush, so they work with a null source.
    switch (rop) {
    case BLACKNESS: m_impl->Fill(dest, Qt::black); return TRUE;
    case WHITENESS: m_impl->Fill(dest, Qt::white); return TRUE;
    case DSTINVERT: m_impl->Fill(dest, Qt::white, QPainter::RasterOp_NotDestination); return TRUE;
    case PATCOPY: m_impl->Fill(dest, ToQColor(m_impl->Brush().color)); return TRUE;
    case PATINVERT:
        m_impl->Fill(dest, ToQColor(m_impl->Brush().color), QPainter::RasterOp_SourceXorDestination);
        return TRUE;
    default: break;
    }
    if (!source || !source->m_impl->target)
        return FALSE;
    const QImage* from = source->m_impl->target;
    // The source position is logical in its own context and becomes a pixel of its image here. The
    // source's clip has no effect on what is read.
    const QPoint at = QPoint(sx, sy) - source->m_impl->s.origin;
    return Blit(x, y, width, height, from->constBits(), from->width(), from->height(),
                static_cast<int>(from->bytesPerLine()), from->depth(), at.x(), at.y(), sw, sh, rop);
}

BOOL CDC::DrawPixels(int x, int y, int width, int height, const void* pixels, int pixelWidth, int pixelHeight,
                     int pitch, int bitsPerPixel, int sx, int sy, int sw, int sh)
{
    return Blit(x, y, width, height, pixels, pixelWidth, pixelHeight, pitch, bitsPerPixel, sx, sy, sw, sh, SRCCOPY);
}

BOOL CDC::Blit(int x, int y, int width, int height, const void* pixels, int pixelWidth, int pixelHeight, int pitch,
               int bitsPerPixel, int sx, int sy, int sw, int sh, DWORD rop)
{
    QImage::Format format = FormatForDepth(bitsPerPixel);
    if (!IsValid() || !pixels || format == QImage::Format_Invalid || pixelWidth <= 0 || pixelHeight <= 0 ||
        pitch < pixelWidth * (bitsPerPixel / 8))
        return FALSE;
    // Negative extents mirror, as the system's stretching blits allow.
    bool mirrorX = (width < 0) != (sw < 0), mirrorY = (height < 0) != (sh < 0);
    QRect dest = Extent(x, y, width, height);
    QRect src = Extent(sx, sy, sw, sh);
    // The source part must lie wholly inside the picture; it is not cut to fit. Reading 10 columns
    // from 95 in a picture 100 wide fails and draws nothing.
    if (src.isEmpty() || dest.isEmpty() || !QRect(0, 0, pixelWidth, pixelHeight).contains(src))
        return FALSE;
    // Wraps the caller's pixels without copying, so they need to stay in place only until this
    // call returns.
    QImage wrapped(static_cast<const uchar*>(pixels), pixelWidth, pixelHeight, pitch, format);
    // A blit within one picture works on a copy of the source part; between pictures it reads the
    // source in place.
    const bool samePicture = wrapped.constBits() == m_impl->target->constBits();
    QImage part = samePicture || mirrorX || mirrorY ? wrapped.copy(src) : QImage();
    if (mirrorX || mirrorY)
        part = part.mirrored(mirrorX, mirrorY);
    auto painter = m_impl->Begin();
    QPainter& p = *painter;
    p.setCompositionMode(BlitMode(rop));
    // Set either way on each blit, because a kept painter would otherwise carry smoothing over
    // from an earlier one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_impl->s.stretchMode == kHalftone);
    // A copied part already starts at the source corner and is drawn whole; the wrapped picture
    // still needs the source rectangle.
    if (part.isNull())
        p.drawImage(dest, wrapped, src);
    else
        p.drawImage(dest, part);
    return TRUE;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    if (!IsValid())
        return 0;
    // The rectangle is logical and the clip is in pixels, hence the shift by the origin. The clip
    // can only shrink here.
    QRegion clip = m_impl->ClipOrAll().intersected(QRect(left, top, right - left, bottom - top).translated(-m_impl->s.origin));
    m_impl->SetClip(clip);
    return clip.isEmpty() ? kNullRegion : kSimpleRegion;
}

int CDC::SelectClipRect(const RECT* rect)
{
    if (!IsValid())
        return 0;
    // Replaces the clip instead of narrowing it; null removes it, so the whole target can be drawn
    // on again.
    if (rect)
        m_impl->SetClip(QRegion(ToQRect(*rect).translated(-m_impl->s.origin)));
    else
        m_impl->s.clip.reset();
    return m_impl->ClipOrAll().isEmpty() ? kNullRegion : kSimpleRegion;
}

int CDC::GetClipBox(RECT* rect) const
{
    if (!m_impl->target)
        return 0;
    // The clip may reach past the target, so it is cut to it, then moved back to logical
    // coordinates. An unclipped 50 by 20 target with an origin of (100, 0) answers 100, 0, 150,
    // 20.
    QRect box = m_impl->ClipOrAll().boundingRect().intersected(m_impl->target->rect()).translated(m_impl->s.origin);
    if (rect)
        *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return box.isEmpty() ? kNullRegion : kSimpleRegion;
}

// The clip is stored in target pixels and so stays in place when the origin moves. The previous
// origin is returned so that it can be restored.
POINT CDC::SetWindowOrg(int x, int y)
{
    const QPoint before = std::exchange(m_impl->s.origin, QPoint(x, y));
    return POINT{before.x(), before.y()};
}

POINT CDC::GetWindowOrg() const { return POINT{m_impl->s.origin.x(), m_impl->s.origin.y()}; }

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const
{
    if (!metrics)
        return FALSE;
    const QFontMetrics m(m_impl->Font().Font());
    *metrics = TEXTMETRIC{};
    // The record was cleared first, so fields not set here read as zero. A negative leading is
    // reported as 0.
    metrics->tmHeight = m.height();
    metrics->tmAscent = m.ascent();
    metrics->tmDescent = m.descent();
    metrics->tmExternalLeading = std::max(m.leading(), 0);
    metrics->tmAveCharWidth = m.averageCharWidth();
    metrics->tmMaxCharWidth = m.maxWidth();
    return TRUE;
}

// The answer is the depth of the stack, so the first saved state is number 1.
int CDC::SaveDC()
{
    m_impl->saved.push_back(m_impl->s);
    return static_cast<int>(m_impl->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    // -1 is the most recent state, as with the system's contexts.
    int count = static_cast<int>(m_impl->saved.size());
    // With three states saved, -1 gives index 2 and 1 gives index 0. Zero gives -1 and fails, as
    // does a number beyond the stack.
    int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count)
        return FALSE;
    m_impl->s = m_impl->saved[index];
    // Drops the restored state and all saved after it, so their numbers are given out again. The
    // copy above must come first, since this destroys the entry.
    m_impl->saved.resize(index);
    return TRUE;
}

// Draws straight into the caller's pixels, which must outlive the context. No painter is kept, so
// several contexts can work on one picture in turn. Unusable arguments leave the context without a
// target, and IsValid answers false.
CPictureDC::CPictureDC(void* pixels, int width, int height, int pitch, int bitsPerPixel)
{
    QImage::Format format = FormatForDepth(bitsPerPixel);
    // Grey pictures are read by blits but not drawn on.
    if (!pixels || width <= 0 || height <= 0 || format == QImage::Format_Invalid || bitsPerPixel == 8 ||
        pitch < width * (bitsPerPixel / 8))
        return;
    m_image = std::make_unique<QImage>(static_cast<uchar*>(pixels), width, height, pitch, format);
    Attach(m_image.get());
}

// m_image is destroyed before the base class destructor runs, so a painter still open on it has to
// end here.
CPictureDC::~CPictureDC() { Finish(); }

CMemoryDC::CMemoryDC(int width, int height, COLORREF fill)
    : m_image(std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32))
{
    m_image->fill(ToQColor(fill));
    Attach(m_image.get());
    // Its bitmap is its own: no other context draws on it.
    KeepPainter();
}

// This context does keep a painter, and the image under it goes before the base destructor could
// end it.
CMemoryDC::~CMemoryDC() { Finish(); }

// Rows of four-byte pixels, Pitch() bytes apart, in the image this context was created with; the
// pointer must not be used after the context is gone.
const void* CMemoryDC::Pixels() const { return m_image->constBits(); }
int CMemoryDC::Pitch() const { return static_cast<int>(m_image->bytesPerLine()); }
