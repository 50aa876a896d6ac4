#pragma once
// `profileOffers`, `channelsText`: how a profile's comma-separated lists become the items of the
// settings dialog's lists.
#include <QString>
#include <QStringList>

// A profile's comma-separated offer as list items (commas only; an empty text has no items).
QStringList profileOffers(const QString &text);
// A second item beginning with "C" marks a list that allows a custom value; it is no item of its own.
bool hasCustomItem(const QStringList &items);
// The items a list shows: the offer without its custom mark.
QStringList shownOffers(const QString &text);
// A channel count as the Channels list names it ("2 チャンネルステレオ"); other counts as bare numbers.
QString channelsText(int channels);
