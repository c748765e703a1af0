// The pieces of the settings and options dialogs, and the device glyph of each profile picture.
#include "Artwork.h"
#include "Draw.h"
#include "Pieces.h"

namespace brindle::art::pieces {

QImage comboArrow(bool enabled)
{
    QImage img = canvas(10, 6);
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(enabled ? ink::textDim : QColor(70, 74, 82), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(1.2, 1.2), QPointF(5, 4.8), QPointF(8.8, 1.2)}));
    return img;
}

QImage darkRadio(bool on)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    prepare(p);
    p.setPen(QPen(on ? ink::accent : QColor(86, 91, 102), 1.2));
    p.setBrush(ink::field);
    p.drawEllipse(QRectF(0.8, 0.8, 14.4, 14.4));
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink::accent);
        p.drawEllipse(QRectF(4, 4, 8, 8));
    }
    return img;
}

} // namespace brindle::art::pieces

namespace brindle::art {

// The device a profile is made for shows on its pictures: a television, a console, a tablet,
// a player, a phone; a plain format keeps the glyph of its category.
QString profileGlyph(const ProfileArt& profile)
{
    const QString n = profile.picture.toLower();
    auto has = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (n.contains(QLatin1String(w)))
                return true;
        return false;
    };
    if (profile.category == 3 || n == QLatin1String("ipod_audio"))
        return QStringLiteral("music");
    if (has({"tv"}))
        return QStringLiteral("monitor");
    if (has({"ps3", "ps4", "psp", "ps_vita", "console"}))
        return QStringLiteral("gamepad");
    if (has({"ipad", "tab", "ereader"}))
        return QStringLiteral("tablet");
    if (has({"photo_frame"}))
        return QStringLiteral("camera");
    if (has({"ipod", "walkman", "pmp", "player"}))
        return QStringLiteral("devices");
    if (has({"iphone", "galaxy", "xperia", "android"}))
        return QStringLiteral("phone");
    if (has({"windows_phone", "htc"}))
        return QStringLiteral("phone-wide");
    return pieces::categoryIconName(profile.category);
}

} // namespace brindle::art
