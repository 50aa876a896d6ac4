/*
 * Splits a profile's comma-separated offer into list items and hides the custom mark from the
 * shown ones.
 */
#include "core/ProfileOffers.h"

QStringList profileOffers(const QString &text) { return text.isEmpty() ? QStringList() : text.split(u','); }

bool hasCustomItem(const QStringList &items) { return items.size() > 2 && items[1].startsWith(u'C'); }

QStringList shownOffers(const QString &text) {
  QStringList items = profileOffers(text);
  // "A,C,B" shows A and B, so later rows move up by one against profileOffers; "A,C" is too short
  // to hold a mark and stays whole.
  if (hasCustomItem(items)) items.removeAt(1);
  return items;
}

QString channelsText(int channels) {
  switch (channels) {
  case 1:
    return QStringLiteral("1 チャンネルモノラル");
  case 2:
    return QStringLiteral("2 チャンネルステレオ");
  case 6:
    return QStringLiteral("6 チャンネル");
  default:
    return QString::number(channels);
  }
}
