// Both builds' sorts and planning against the plain quadratic algorithms they replace: over many
// random maps (equal addresses, every data and register type, crowds that fill requests to their
// last slot) and several frame lengths, the sorted points and the plans must come out identical.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "config/lw_plan.h"
#include "config/plan_building.h"
#include "config/poll_plan.h"

namespace {

// --- The oracle: selection of the largest remaining, the exchange sort, and a search of every
// request from the newest for the one a point joins.

void selectionSort(PointList& points)
{
    // With no points or one, the loop does not run, so points[0] below is read only when it
    // exists.
    const int n = points.size();
    for (int i = 0; i < n - 1; ++i) {
        // Everything after last already holds the largest keys in ascending order. This pass fills
        // position last from the points 0 to last.
        const int last = n - 1 - i;
        int best = 0;
        qint32 key = points[0].doubledAdd();
        for (int j = 1; j <= last; ++j) {
            // The strict comparison picks the first of several equal largest keys and sends it to
            // the back. Two points with equal keys therefore come out swapped. The tested sort
            // must reproduce this order, because it decides which point opens a request.
            if (points[j].doubledAdd() > key) {
                best = j;
                key = points[j].doubledAdd();
            }
        }
        // The point that stood at last drops into the gap, possibly behind points with its own
        // key. The order of equal keys thus depends on the whole sequence of swaps and is not
        // simply reversed.
        points.swapItemsAt(last, best);
    }
}

// Neighbours are swapped only when strictly out of order, so points of equal add keep their file
// order, unlike in selectionSort. The key is the plain add, not the doubled one.
void exchangeSort(PointList& points)
{
    const int n = points.size();
    for (int i = 0; i < n - 1; ++i)
        for (int j = 0; j < n - 1 - i; ++j)
            if (points[j].add > points[j + 1].add)
                points.swapItemsAt(j, j + 1);
}

// Counts the points that join a request older than the newest of their unit and register type.
int g_olderJoins = 0;

// Serves both request types: fields holds the member pointers to the register type and start
// address, which have different names in the two. Points must arrive in ascending address order,
// so that distance is not negative and a request's start is its lowest address.
template <class Request>
void searchAndAdd(QList<Request>& plan, const RegisterPoint& point, qint32 address, bool wide, int planStep,
                  const PlanLimits& limits, RequestFields<Request> fields)
{
    bool newestOfItsKind = true;
    for (int i = plan.size() - 1; i >= 0; --i) {
        Request& e = plan[i];
        if (e.id != point.id || e.*fields.reg != point.regCode)
            continue;
        // Taken in 64 bits because two qint32 values can lie further apart than a qint32 can hold.
        const qint64 distance = qint64(address) - e.*fields.start;
        // A request that is full or whose window does not reach the point is passed over, and the
        // search goes on to the next older one of the same unit and register type.
        if (e.count() < kMaxSlots && fitsWindow(point.regCode, distance, wide, limits)) {
            // The larger value is kept, so a narrow point cannot cut off a wide one before it:
            // with quantity 2 from a float at distance 0, a word at the same address reaches only
            // 0 + 1 and leaves 2.
            e.quantity = qint32(qMax<qint64>(e.quantity, distance + planStep));
            e.slotList << slotFor(point, qint32(distance));
            g_olderJoins += newestOfItsKind ? 0 : 1;
            return;
        }
        // Reached only after a request of the point's own kind has refused it, so a later join
        // counts in g_olderJoins.
        newestOfItsKind = false;
    }
    // No request took the point, so it opens one: its address becomes the start, its slot has
    // offset 0 and the quantity is its own step.
    Request e;
    e.id = point.id;
    e.*fields.reg = point.regCode;
    e.*fields.start = address;
    e.quantity = planStep;
    e.slotList << slotFor(point, 0);
    plan << e;
}

Plan oraclePlan(PointList& points, qint32 frameLen, const BuildOptions& options)
{
    // Sorts the caller's list in place. The test relies on this to compare the order of the points
    // after planning.
    selectionSort(points);
    Plan plan;
    for (const RegisterPoint& p : points) {
        const bool wide = p.dtypeCode == TypeFloat || p.dtypeCode == TypeLong || p.dtypeCode == TypeDword;
        // A wide value in a register type steps by two under either option; wideStepTwo extends
        // that to wide values of the other register types.
        const int step = wide && (options.wideStepTwo || isRegisterType(p.regCode)) ? 2 : 1;
        // Addresses are doubled here, so neighbouring registers lie 2 apart in start, offset and
        // quantity.
        searchAndAdd(plan, p, p.doubledAdd(), wide, step, PlanLimits(frameLen),
                     RequestFields<PollRequest>{&PollRequest::doubledStart, &PollRequest::reg});
    }
    return plan;
}

lw::Plan oracleLwPlan(PointList& points, qint32 frameLen)
{
    // Uses plain addresses and the stable sort, where oraclePlan uses doubled addresses and the
    // selection.
    exchangeSort(points);
    lw::Plan plan;
    for (const RegisterPoint& p : points) {
        const int step = lw::registersOf(p.dtypeCode);
        searchAndAdd(plan, p, p.add, step > 1, step, PlanLimits(frameLen),
                     RequestFields<lw::PollRequest>{&lw::PollRequest::start, &lw::PollRequest::regCode});
    }
    // Done after the last point, since a request's quantity can still grow while points are being
    // added.
    lw::buildRequestFrames(plan);
    return plan;
}

// --- Comparison, naming the first difference.

std::string slotDifference(const PollSlot& a, const PollSlot& b)
{
    // An empty result means the slots agree. Numbers are compared exactly, without a tolerance.
    std::ostringstream out;
    if (a.dtypeCode != b.dtypeCode || a.offset != b.offset || a.max.set != b.max.set || a.max.value != b.max.value
        || a.min.set != b.min.set || a.min.value != b.min.value || a.zero != b.zero || a.k != b.k
        || a.offsetadd != b.offsetadd || a.index != b.index)
        out << "slot of variable " << a.index << " (offset " << a.offset << ") against variable " << b.index
            << " (offset " << b.offset << ")";
    return out.str();
}

template <class Request>
std::string requestDifference(const Request& a, const Request& b, RequestFields<Request> fields)
{
    std::ostringstream out;
    // The counts are compared here first, so the slot loop below can index both lists by a's
    // count.
    if (a.id != b.id || a.*fields.reg != b.*fields.reg || a.*fields.start != b.*fields.start
        || a.quantity != b.quantity || a.count() != b.count()) {
        out << "unit " << a.id << " type " << int(a.*fields.reg) << " start " << a.*fields.start << " quantity "
            << a.quantity << " count " << a.count() << " against unit " << b.id << " type " << int(b.*fields.reg)
            << " start " << b.*fields.start << " quantity " << b.quantity << " count " << b.count();
        return out.str();
    }
    for (int s = 0; s < a.count(); ++s) {
        const std::string d = slotDifference(a.slotList[s], b.slotList[s]);
        if (!d.empty())
            return "slot " + std::to_string(s) + ": " + d;
    }
    return {};
}

std::string requestDifference(const lw::PollRequest& a, const lw::PollRequest& b)
{
    // The two-argument overloads let planDifference pick the right fields by request type. This
    // one also compares the frame, which the doubled plan's overload does not do.
    if (a.requestFrame != b.requestFrame)
        return "request frame";
    return requestDifference(a, b, RequestFields<lw::PollRequest>{&lw::PollRequest::start, &lw::PollRequest::regCode});
}

std::string requestDifference(const PollRequest& a, const PollRequest& b)
{
    return requestDifference(a, b, RequestFields<PollRequest>{&PollRequest::doubledStart, &PollRequest::reg});
}

template <class Plan>
std::string planDifference(const Plan& planned, const Plan& oracle)
{
    // Equal sizes are required before the loop, which indexes the oracle with the planned list's
    // positions.
    if (planned.size() != oracle.size())
        return std::to_string(planned.size()) + " requests against " + std::to_string(oracle.size());
    for (int i = 0; i < planned.size(); ++i) {
        const std::string d = requestDifference(planned[i], oracle[i]);
        if (!d.empty())
            return "request " + std::to_string(i) + ": " + d;
    }
    return {};
}

std::string orderDifference(const PointList& sorted, const PointList& oracle)
{
    // Compares variables, not addresses, so a different order among equal addresses shows up too.
    // Both lists must have the same length; the callers sort two copies of one map.
    for (int i = 0; i < sorted.size(); ++i)
        if (sorted[i].index != oracle[i].index)
            return "position " + std::to_string(i) + " holds variable " + std::to_string(sorted[i].index)
                   + " against " + std::to_string(oracle[i].index);
    return {};
}

// --- Random maps. Every point's index is its place in the file, so orders can be compared.

struct MapShape {
    const char* name;
    int points;
    int addresses;     // adds drawn from 0 to addresses - 1 (then shifted by base)
    qint32 base;
    int units;
    bool oneRegisterType;
    int wideEvery = 0;  // when set: words, but a float at every such place in the file
};

PointList randomMap(const MapShape& shape, std::mt19937& random)
{
    // The draws below come from one generator in a fixed order, so adding, removing or moving one
    // changes the rest of the map for a given seed.
    const RegCode regs[] = {RegCoils, RegDiscreteInputs, RegHolding, RegInput, RegUnknown};
    const char* const limits[] = {"", "", "10", "-5.5", "abc"};
    auto draw = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    PointList points;
    for (int i = 0; i < shape.points; ++i) {
        RegisterPoint p;
        p.index = i;
        p.add = shape.base + draw(shape.addresses);
        p.id = 1 + draw(shape.units);
        p.regCode = shape.oneRegisterType ? RegHolding : regs[draw(5)];
        p.reg = regText(p.regCode);
        p.dtypeCode = DataTypeCode(draw(TypeDouble + 1));
        // Overrides the type after it was drawn. With wideEvery 1100 and 2200 points, places 0 and
        // 1100 hold floats and the rest words.
        if (shape.wideEvery)
            p.dtypeCode = i % shape.wideEvery == 0 ? TypeFloat : TypeWord;
        p.dtype = dataTypeText(p.dtypeCode);
        p.zero = draw(7) - 3;
        p.k = 0.5 * draw(5);
        p.max = limits[draw(5)];
        p.min = limits[draw(5)];
        p.offsetadd = draw(40);
        points << p;
    }
    return points;
}

// Three shapes put more than 1024 points on few addresses, enough to fill a request. If a frame
// length admits a word but no float at distance 0, a float opens a second request; once words have
// filled that, the next word goes back to the older one. The last shape straddles 1 << 30, whose
// double is one past the largest qint32.
const MapShape kShapes[] = {
    {"sparse", 400, 5000, 0, 3, false},
    {"dense with equal addresses", 600, 60, 0, 2, false},
    {"crowds on four addresses", 2600, 4, 0, 1, true},
    {"one address", 1100, 1, 7, 1, true},
    {"one address, a float now and then among words", 2200, 1, 3, 1, true, 1100},
    {"negative addresses", 300, 200, -100, 2, false},
    {"addresses beyond 30 bits", 300, 50, (1 << 30) - 25, 2, false},
};

// The lengths lie around the points where the window changes: at 29 a word five registers past the
// start no longer fits, at 31 it does but a wide value does not.
const qint32 kFrameLens[] = {-5, 10, 11, 13, 15, 29, 31, 255, 5000};

void dropDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

TEST(PlanOracle, BothBuildsSortAndPlanExactlyAsTheQuadraticAlgorithms)
{
    const QtMessageHandler previous = qInstallMessageHandler(dropDebug);  // the plans' counts
    g_olderJoins = 0;
    int maps = 0;
    for (const MapShape& shape : kShapes) {
        // maps runs on across the shapes, so seed 1 of the second shape starts the generator at
        // 7919 + 3, not at the 7919 of the first.
        for (unsigned seed = 1; seed <= 3; ++seed, ++maps) {
            std::mt19937 random(seed * 7919u + unsigned(maps));
            const PointList map = randomMap(shape, random);
            for (qint32 frameLen : kFrameLens) {
                for (Build build : {Build::Regbridge, Build::Early}) {
                    const BuildOptions options = BuildOptions::forBuild(build);
                    // Both sides sort in place and the order of equal keys depends on the input
                    // order, so each starts from a fresh copy of the map.
                    PointList oracleOrder = map;
                    const Plan expected = oraclePlan(oracleOrder, frameLen, options);
                    PointList points = map;
                    Plan plan;
                    buildPlan(points, frameLen, options, plan);
                    // The order is checked before the plan: a wrong order would change the plan as
                    // well, and this message points to the sort.
                    ASSERT_EQ(orderDifference(points, oracleOrder), "") << shape.name << " seed " << seed;
                    ASSERT_EQ(planDifference(plan, expected), "")
                        << shape.name << " seed " << seed << " frameLen " << frameLen << " build " << int(build);
                }
                PointList oracleOrder = map;
                const lw::Plan expected = oracleLwPlan(oracleOrder, frameLen);
                PointList points = map;
                lw::Plan plan;
                lw::buildPlan(points, frameLen, plan);
                lw::buildRequestFrames(plan);
                ASSERT_EQ(orderDifference(points, oracleOrder), "") << shape.name << " seed " << seed << " lw";
                ASSERT_EQ(planDifference(plan, expected), "")
                    << shape.name << " seed " << seed << " frameLen " << frameLen << " lw";
            }
        }
    }
    // The crowds fill requests to their last slot, after which a point may join an older request.
    EXPECT_GT(g_olderJoins, 0);
    qInstallMessageHandler(previous);
}

TEST(PlanOracle, SortsOfFewPointsAndOfEqualKeys)
{
    for (int n = 0; n <= 7; ++n) {
        for (int keys = 1; keys <= 3; ++keys) {
            PointList map;
            for (int i = 0; i < n; ++i) {
                RegisterPoint p;
                p.index = i;
                // Gives mixed orders with repeats: 4 points and 3 keys yield the adds 1, 0, 2, 1,
                // while 1 key makes them all equal.
                p.add = (i * 5 + n) % keys;
                map << p;
            }
            PointList sorted = map;
            PointList expected = map;
            sortReadPoints(sorted);
            selectionSort(expected);
            EXPECT_EQ(orderDifference(sorted, expected), "") << n << " points, " << keys << " keys";
            // Both lists are sorted by now. They are reset so that the second pair of sorts also
            // starts from the unsorted map.
            sorted = map;
            expected = map;
            lw::sortReadPoints(sorted);
            exchangeSort(expected);
            EXPECT_EQ(orderDifference(sorted, expected), "") << n << " points, " << keys << " keys, lw";
        }
    }
}

}  // namespace
