/*
 * Builds a small font dialog from Qt widgets for one request and turns the outcome back into the
 * caller's record. Values go from the record into the widgets, the widgets feed a live sample, and
 * on OK they are read back, with pixels converted to points on the way in and back on the way out.
 * A hook, when set, answers before the thread check and before any widget is made. Cancelling
 * leaves the record untouched, as the writes come after the modal run.
 */
#include "Platform/ui/dialogs/FontChooser.h"

#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<ChooseFontHook> g_hook{nullptr};

// Logical fonts measure in screen pixels; the chooser speaks points.
constexpr int kPixelsPerInch = 96;

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void ShowSwatch(QPushButton* button, COLORREF colour)
{
    button->setStyleSheet(QString("background-color: %1; min-width: 48px;").arg(ToQColor(colour).name()));
}

} // namespace

ChooseFontHook SetChooseFontHook(ChooseFontHook hook) { return g_hook.exchange(hook); }

BOOL ChooseFontA(CHOOSEFONTA* request)
{
    if (!request || !request->lpLogFont)
        return FALSE;
    if (ChooseFontHook hook = g_hook.load())
        return hook(request);
    if (!IsUiThread())
        return FALSE;
    LOGFONT& font = *request->lpLogFont;
    const bool effects = (request->Flags & CF_EFFECTS) != 0;
    CWnd* owner = CWnd::FromHandle(request->hwndOwner);
    QDialog dialog(owner ? owner->Widget() : nullptr);
    dialog.setWindowTitle(QObject::tr("Font"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* face = new QFontComboBox(&dialog);
    auto* size = new QSpinBox(&dialog);
    size->setRange(4, 200);
    auto* bold = new QCheckBox(QObject::tr("Bold"), &dialog);
    auto* italic = new QCheckBox(QObject::tr("Italic"), &dialog);
    auto* underline = new QCheckBox(QObject::tr("Underline"), &dialog);
    auto* strikeOut = new QCheckBox(QObject::tr("Strike-out"), &dialog);
    auto* colour = new QPushButton(&dialog);
    // A working copy, so that a colour picked here reaches the request only when the font dialog
    // itself ends with OK.
    COLORREF chosenColour = request->rgbColors;
    if (request->Flags & CF_INITTOLOGFONTSTRUCT) {
        face->setCurrentFont(QFont(QString::fromUtf8(font.lfFaceName[0] ? font.lfFaceName : "Arial")));
        // The sign is dropped, since the height may come as either. At 96 pixels per inch, 16
        // pixels are 12 points; a height of 0 also starts at 12. The spin box clamps to its range,
        // so 400 pixels (300 points) shows as 200.
        const LONG pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
        size->setValue(pixels ? static_cast<int>(std::lround(72.0 * pixels / kPixelsPerInch)) : 12);
        // Weights shrink to two states: 600 and up ticks the box and comes back as 700 on OK,
        // anything lower as 400.
        bold->setChecked(font.lfWeight >= 600);
        italic->setChecked(font.lfItalic != 0);
        underline->setChecked(font.lfUnderline != 0);
        strikeOut->setChecked(font.lfStrikeOut != 0);
    } else {
        size->setValue(12);
    }
    form->addRow(QObject::tr("Font:"), face);
    form->addRow(QObject::tr("Size:"), size);
    auto* styles = new QHBoxLayout;
    styles->addWidget(bold);
    styles->addWidget(italic);
    if (effects) {
        styles->addWidget(underline);
        styles->addWidget(strikeOut);
    }
    form->addRow(QObject::tr("Style:"), styles);
    if (effects) {
        ShowSwatch(colour, chosenColour);
        // Capturing locals by reference works because the button can be clicked only during the
        // modal run below, while this frame is alive.
        QObject::connect(colour, &QPushButton::clicked, [&] {
            // Static, so the custom colours last from one opening to the next.
            static COLORREF custom[16] = {};
            CHOOSECOLORA pick;
            pick.hwndOwner = nullptr;
            pick.rgbResult = chosenColour;
            pick.lpCustColors = custom;
            pick.Flags = CC_RGBINIT;
            if (ChooseColorA(&pick)) {
                chosenColour = pick.rgbResult;
                ShowSwatch(colour, chosenColour);
            }
        });
        form->addRow(QObject::tr("Colour:"), colour);
    }
    auto* sample = new QLabel(QStringLiteral("AaBbYyZz"), &dialog);
    sample->setMinimumHeight(60);
    sample->setAlignment(Qt::AlignCenter);
    auto showSample = [&] {
        QFont f = face->currentFont();
        f.setPointSize(size->value());
        f.setBold(bold->isChecked());
        f.setItalic(italic->isChecked());
        f.setUnderline(underline->isChecked());
        f.setStrikeOut(strikeOut->isChecked());
        sample->setFont(f);
    };
    for (QCheckBox* box : {bold, italic, underline, strikeOut})
        QObject::connect(box, &QCheckBox::toggled, showSample);
    QObject::connect(face, &QFontComboBox::currentFontChanged, showSample);
    QObject::connect(size, qOverload<int>(&QSpinBox::valueChanged), showSample);
    // The widgets got their start values before the signals were connected, so the first sample
    // has to be drawn by hand.
    showSample();
    layout->addWidget(sample);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return FALSE;
    const QByteArray name = face->currentFont().family().toUtf8();
    // Clearing the array and copying at most one byte less than its size keeps the name terminated
    // and leaves nothing of a longer old name behind.
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::strncpy(font.lfFaceName, name.constData(), sizeof font.lfFaceName - 1);
    // A negative height asks for the character height rather than the cell height. 12 points give
    // -16; 10 points give 13.33, stored as -13, which reads back as 9.75 and so rounds to 10
    // again.
    font.lfHeight = -static_cast<LONG>(std::lround(static_cast<double>(size->value()) * kPixelsPerInch / 72.0));
    font.lfWeight = bold->isChecked() ? 700 : 400;
    font.lfItalic = italic->isChecked() ? 1 : 0;
    // Without CF_EFFECTS both lines are written as 0, even if the record came in with them set.
    font.lfUnderline = effects && underline->isChecked() ? 1 : 0;
    font.lfStrikeOut = effects && strikeOut->isChecked() ? 1 : 0;
    if (effects)
        request->rgbColors = chosenColour;
    return TRUE;
}
