#pragma once
// A list of addresses and networks as a setting gives it ("127.0.0.2 10.0.0.0/8 fd00::/8"):
// pieces apart by blanks or commas, each an address or an address with a prefix length or mask.
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct AddressList {
    QList<QPair<QHostAddress, int>> networks;
    QStringList rejected;  // pieces that are neither an address nor a network

    // An IPv6-mapped IPv4 address (::ffff:a.b.c.d) is taken as the IPv4 address it carries.
    bool contains(const QHostAddress& address) const;
};

AddressList parseAddressList(const QString& text);
