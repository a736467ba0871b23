/*
 * Splits a setting into networks and rejected pieces, then tests addresses against the networks.
 * Parsing logs nothing; the caller reports the rejected pieces.
 */
#include "config/address_list.h"

#include <QRegularExpression>

namespace {

QHostAddress plainForm(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

}  // namespace

AddressList parseAddressList(const QString& text)
{
    AddressList list;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> network;
        if (piece.contains(QLatin1Char('/'))) {
            network = QHostAddress::parseSubnet(piece);
        } else {
            const QHostAddress address(piece);
            // A single address becomes a network of full prefix length; text that does not parse
            // leaves a null address, rejected below.
            network = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (network.first.isNull() || network.second < 0)
            list.rejected << piece;
        else
            list.networks << network;
    }
    return list;
}

// An empty list contains nothing, so a caller for whom empty means "any" must check that itself.
bool AddressList::contains(const QHostAddress& address) const
{
    const QHostAddress plain = plainForm(address);
    for (const auto& network : networks)
        if (plain.isInSubnet(network))
            return true;
    return false;
}
