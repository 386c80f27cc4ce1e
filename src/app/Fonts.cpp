#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QFont withPixelHeight(QFont font, int pixelHeight, bool bold)
{
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Faces as narrow as the originals come first, so the texts fit the controls' fixed sizes;
// the generic sans face is the last resort.
QFont sansFace(const QString &preferred)
{
    QFont font;
    font.setFamilies({preferred, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont sansFont(int pixelHeight, bool bold)
{
    return withPixelHeight(sansFace(QStringLiteral("MS Sans Serif")), pixelHeight, bold);
}

QFont arialFont(int pixelHeight, bool bold)
{
    return withPixelHeight(sansFace(QStringLiteral("Arial")), pixelHeight, bold);
}

// Faces that draw every glyph of the PC's OEM set come first: a glyph taken from a
// fallback face sits on another baseline, and box drawings no longer meet.
QFont fixedFont(int pixelHeight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), font.family()});
    font.setStyleHint(QFont::TypeWriter);
    return withPixelHeight(font, pixelHeight, false);
}
