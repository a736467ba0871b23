#include "rtdb/rtdb_view.h"

#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

#include "platform/error_notice.h"
#include "platform/shared_section.h"

namespace {

constexpr std::size_t kTextCapacity = rtdb::kTextFieldSize - 1;   // the last byte ends the text
constexpr std::size_t kLayoutEnd = rtdb::kStationOffset + rtdb::kStationAreaSize;

qint32 loadInt(const unsigned char* p) { return qFromLittleEndian<qint32>(p); }
void storeInt(unsigned char* p, qint32 v) { qToLittleEndian<qint32>(v, p); }

double loadDouble(const unsigned char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A text field: the text cut to its capacity, then a zero byte.
void storeText(unsigned char* p, const char* text, std::size_t length)
{
    length = std::min(length, kTextCapacity);
    std::memcpy(p, text, length);
    p[length] = 0;
}

QByteArray loadText(const unsigned char* p)
{
    const char* text = reinterpret_cast<const char*>(p);
    return QByteArray(text, int(qstrnlen(text, uint(kTextCapacity))));
}

bool isMessageSlot(int slot) { return slot >= 0 && slot < rtdb::kMessageSlots; }

}  // namespace

RtdbView::RtdbView(const QString& sectionName) : name(sectionName) {}

RtdbView::~RtdbView() = default;

bool RtdbView::attach(int stations)
{
    if (attachWithoutNotice(stations))
        return true;
    showErrorNotice(QStringLiteral("共享内存申请错误，请与程序供应商联系"));
    qWarning("%s", qUtf8Printable(error));
    return false;
}

bool RtdbView::attachWithoutNotice(int stations)
{
    if (!open(stations, true))
        return false;
    storeInt(at(rtdb::kMarkerOffset), 1);
    return true;
}

bool RtdbView::attachExisting() { return open(0, false); }

bool RtdbView::sectionMissing() const { return missing; }

bool RtdbView::open(int stations, bool create)
{
    section.reset();
    base = nullptr;
    const std::size_t size = stations > 0 ? std::size_t(stations) * rtdb::kStationSize : 0;
    auto opened = std::make_unique<SharedSection>(
        name, size, kLayoutEnd, create ? SharedSection::CreateOrOpen : SharedSection::OpenExisting);
    missing = opened->isMissing();
    if (!opened->isMapped()) {
        error = opened->errorText();
        return false;
    }
    error.clear();
    section = std::move(opened);
    base = section->data();
    return true;
}

QString RtdbView::sectionName() const { return name; }

QString RtdbView::errorText() const { return error; }

double RtdbView::value(int, int index) const
{
    return isAttached() && rtdb::isVariable(index) ? loadDouble(at(rtdb::variableOffset(index))) : 0.0;
}

int RtdbView::controlFlag(int) const
{
    return isAttached() ? loadInt(at(rtdb::kControlFlagOffset)) : 0;
}

void RtdbView::setControlFlag(int, int value)
{
    if (isAttached())
        storeInt(at(rtdb::kControlFlagOffset), value);
}

int RtdbView::controlIndex(int) const
{
    return isAttached() ? loadInt(at(rtdb::kControlIndexOffset)) : -1;
}

QByteArray RtdbView::controlText(int) const
{
    return isAttached() ? loadText(at(rtdb::kControlTextOffset)) : QByteArray();
}

bool RtdbView::controlTextIs(int, const char* text) const
{
    if (!isAttached())
        return *text == '\0';
    return std::strncmp(reinterpret_cast<const char*>(at(rtdb::kControlTextOffset)), text, kTextCapacity) == 0;
}

void RtdbView::setControlRequest(int, int index, const QString& text)
{
    if (!isAttached())
        return;
    storeInt(at(rtdb::kControlIndexOffset), index);
    const QByteArray latin1 = text.toLatin1();
    storeText(at(rtdb::kControlTextOffset), latin1.constData(), std::size_t(latin1.size()));
}

int RtdbView::messageCount() const
{
    return isAttached() ? loadInt(at(rtdb::kMessageCountOffset)) : 0;
}

void RtdbView::setMessageCount(int n)
{
    if (isAttached())
        storeInt(at(rtdb::kMessageCountOffset), n);
}

void RtdbView::setMessage(int slot, const char* text)
{
    if (!isAttached() || !isMessageSlot(slot))
        return;
    const char* t = text ? text : "";
    storeText(at(rtdb::messageOffset(slot)), t, qstrnlen(t, uint(kTextCapacity)));
}

QByteArray RtdbView::message(int slot) const
{
    return isAttached() && isMessageSlot(slot) ? loadText(at(rtdb::messageOffset(slot))) : QByteArray();
}

int RtdbView::marker() const
{
    return isAttached() ? loadInt(at(rtdb::kMarkerOffset)) : 0;
}
