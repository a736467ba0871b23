#pragma once
// Tests that need a loopback of their own (firewall rules, the kernel's counters of it) run again
// in private network and mount namespaces (support/private_namespace.h). The test body starts with
// RUN_WITH_OWN_LOOPBACK(): outside, it runs the inner copy, passes on its output and result (or
// skips, with the reason, where the namespaces are not to be had or the inner copy skipped) and
// returns; inside, the test goes on.
#include <QString>
#include <gtest/gtest.h>

#include "support/private_namespace.h"

#define RUN_WITH_OWN_LOOPBACK() RUN_IN_PRIVATE_NAMESPACE("64m", 240000, true)

// nftables in the test's own namespace: every packet to or from a TCP port dropped; the first
// SYN of each new connection to a port dropped (its retry passes); all rules gone again. False,
// with the reason in `why`, when nft fails.
bool dropPort(quint16 port, QString& why);
bool dropFirstSyn(quint16 port, QString& why);
bool clearFirewall(QString& why);

// Connections that wait in the accept queue of the TCP listener on `port` (IPv4 or IPv6), as
// /proc/net/tcp and tcp6 show it; -1 when nothing listens there.
int acceptQueueLength(quint16 port);

// One counter of the kernel's TCP statistics (/proc/net/netstat, "TcpExt"), e.g.
// "ListenOverflows"; -1 when not found.
qint64 tcpExtCounter(const QString& name);
