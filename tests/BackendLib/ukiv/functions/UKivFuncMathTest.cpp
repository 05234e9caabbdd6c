/*
 * Checks the numeric functions of KIV expressions along two paths: as whole expressions evaluated
 * from text, and as direct calls of the KivMath routines. The case files and the table of
 * references take the first path, so a wrong order of arguments or a badly read number shows up
 * there as well as a wrong formula. The direct calls pin down edges such as poles, overflow,
 * arguments outside the domain and the point where a method of calculation changes. The tests
 * share only constant data, so they can run in any order.
 */
#include "ukiv/functions/UKivFuncMath.h"

#include "fixtures/kiv/KivCaseRunner.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace DudizezAzevoz;

namespace {

// Evaluates each text by itself: the callback drops the case it is given and passes on just the
// text, with no table, record or settings. Cases for these files therefore have to be written with
// constants, not attributes.
void RunCaseFile(const std::string& file, size_t atLeast) {
  lu_test::RunKivCaseFile(file, atLeast,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

// One call and the number it has to give. Both end up inside the text of a larger expression, so
// an entry is tested through the expression parser and not as a C++ call.
struct TReference {
  // Written in KIV syntax and pasted in unchanged, so it must be a complete call that can stand as
  // the left side of a subtraction.
  const char* Call;
  // Must be finite and not zero. The allowed error is a fraction of this value, so a zero would
  // leave no tolerance at all, and an infinity would not print as a number.
  double Value;
};

// Values from outside numeric libraries, 20 points per function: gamma, errorfunction and
// errorfunctioncomplement from Python's math module (math.gamma, math.erf, math.erfc); normdist and
// cumnormdist from Python's statistics.NormalDist (pdf, cdf); gammaincomplete, gammadist, chidist and
// cumchidist from mpmath 1.3 at 40 digits (gammainc(a, 0, x, regularized=True) and the densities'
// closed forms over mpmath.gamma).
constexpr TReference References[] = {
    {"gamma(0.1)", 9.513507698668732},
    {"gamma(0.3)", 2.991568987687591},
    {"gamma(0.5)", 1.7724538509055159},
    {"gamma(0.9)", 1.068628702119319},
    {"gamma(1.0)", 1.0},
    {"gamma(1.5)", 0.886226925452758},
    {"gamma(2.0)", 1.0},
    {"gamma(2.5)", 1.3293403881791372},
    {"gamma(3.7)", 4.170651783796603},
    {"gamma(4.2)", 7.756689535793181},
    {"gamma(5.5)", 52.34277778455352},
    {"gamma(7.25)", 1155.3810139199893},
    {"gamma(10.0)", 362880.0},
    {"gamma(12.5)", 136843365.46556583},
    {"gamma(20.3)", 2.9724610752355725e+17},
    {"gamma(33.3)", 7.487577596522634e+35},
    {"gamma(50.5)", 4.29046291235196e+63},
    {"gamma(-0.3)", -4.326851108825192},
    {"gamma(-1.5)", 2.3632718012073544},
    {"gamma(-2.7)", -0.931082784838964},
    {"errorfunction(-3.0)", -0.9999779095030014},
    {"errorfunction(-2.0)", -0.9953222650189527},
    {"errorfunction(-1.2)", -0.9103139782296353},
    {"errorfunction(-0.8)", -0.7421009647076605},
    {"errorfunction(-0.46875)", -0.49261347321793797},
    {"errorfunction(-0.3)", -0.3286267594591274},
    {"errorfunction(-0.1)", -0.1124629160182849},
    {"errorfunction(0.05)", 0.05637197779701663},
    {"errorfunction(0.2)", 0.22270258921047847},
    {"errorfunction(0.25)", 0.2763263901682369},
    {"errorfunction(0.4)", 0.42839235504666845},
    {"errorfunction(0.46875)", 0.49261347321793797},
    {"errorfunction(0.47)", 0.4937450508860821},
    {"errorfunction(0.6)", 0.6038560908479259},
    {"errorfunction(0.9)", 0.7969082124228322},
    {"errorfunction(1.3)", 0.9340079449406524},
    {"errorfunction(1.9)", 0.9927904292352575},
    {"errorfunction(2.5)", 0.999593047982555},
    {"errorfunction(3.3)", 0.9999969422902035},
    {"errorfunction(4.5)", 0.9999999998033839},
    {"errorfunctioncomplement(-2.5)", 1.999593047982555},
    {"errorfunctioncomplement(-1.1)", 1.8802050695740817},
    {"errorfunctioncomplement(-0.4)", 1.4283923550466684},
    {"errorfunctioncomplement(-0.1)", 1.1124629160182848},
    {"errorfunctioncomplement(0.0)", 1.0},
    {"errorfunctioncomplement(0.1)", 0.8875370839817152},
    {"errorfunctioncomplement(0.3)", 0.6713732405408726},
    {"errorfunctioncomplement(0.46875)", 0.507386526782062},
    {"errorfunctioncomplement(0.47)", 0.5062549491139179},
    {"errorfunctioncomplement(0.7)", 0.32219880616258156},
    {"errorfunctioncomplement(1.0)", 0.15729920705028513},
    {"errorfunctioncomplement(1.5)", 0.033894853524689274},
    {"errorfunctioncomplement(2.0)", 0.004677734981047265},
    {"errorfunctioncomplement(2.7)", 0.00013433273994052422},
    {"errorfunctioncomplement(3.5)", 7.430983723414128e-07},
    {"errorfunctioncomplement(4.0)", 1.541725790028002e-08},
    {"errorfunctioncomplement(4.5)", 1.9661604415428873e-10},
    {"errorfunctioncomplement(5.5)", 7.357847917974398e-15},
    {"errorfunctioncomplement(7.0)", 4.183825607779414e-23},
    {"errorfunctioncomplement(9.0)", 4.13703174651381e-37},
    {"normdist(0, 0, 1)", 0.3989422804014327},
    {"normdist(1, 1, 1)", 0.3989422804014327},
    {"normdist(0, 0, 4)", 0.09973557010035818},
    {"normdist(2.5, 1, 2)", 0.15056871607740221},
    {"normdist(-1, 0.5, 0.7)", 0.05737297205843301},
    {"normdist(3, -1, 2.5)", 0.044368333871782226},
    {"normdist(10, 8, 1.5)", 0.10934004978399575},
    {"normdist(0.1, 0, 0.1)", 2.4197072451914337},
    {"normdist(5, 5, 10)", 0.03989422804014327},
    {"normdist(-4, 0, 1)", 0.00013383022576488537},
    {"normdist(1.5, 0, 1)", 0.12951759566589174},
    {"normdist(7, 3, 3)", 0.054670024891997876},
    {"normdist(-2, -3, 0.5)", 0.10798193302637613},
    {"normdist(100, 90, 7)", 0.02054255182126689},
    {"normdist(0.3, 0.2, 0.05)", 1.0798193302637624},
    {"normdist(2, 0, 1)", 0.05399096651318806},
    {"normdist(0, 3, 2)", 0.06475879783294587},
    {"normdist(-6, -6, 0.25)", 1.5957691216057308},
    {"normdist(12, 10, 4)", 0.08801633169107488},
    {"normdist(1, 0, 3)", 0.12579440923099772},
    {"cumnormdist(0, 0, 1)", 0.5},
    {"cumnormdist(1, 1, 1)", 0.5},
    {"cumnormdist(0, 0, 4)", 0.5},
    {"cumnormdist(0, 1.96, 1)", 0.9750021048517796},
    {"cumnormdist(0, -1, 1)", 0.15865525393145707},
    {"cumnormdist(1, 2.5, 2)", 0.7733726476231317},
    {"cumnormdist(0.5, -1, 0.7)", 0.01606228560382833},
    {"cumnormdist(-1, 3, 2.5)", 0.945200708300442},
    {"cumnormdist(8, 10, 1.5)", 0.9087887802741321},
    {"cumnormdist(0, 0.1, 0.1)", 0.8413447460685429},
    {"cumnormdist(5, 5, 10)", 0.5},
    {"cumnormdist(0, -2.5, 1)", 0.006209665325776159},
    {"cumnormdist(0, 1.5, 1)", 0.9331927987311419},
    {"cumnormdist(3, 7, 3)", 0.9087887802741321},
    {"cumnormdist(-3, -2, 0.5)", 0.9772498680518208},
    {"cumnormdist(90, 100, 7)", 0.9234362744901652},
    {"cumnormdist(0.2, 0.3, 0.05)", 0.9772498680518207},
    {"cumnormdist(0, 2, 1)", 0.9772498680518208},
    {"cumnormdist(3, 0, 2)", 0.06680720126885809},
    {"cumnormdist(10, 12, 4)", 0.6914624612740131},
    {"gammaincomplete(1, 1)", 0.6321205588285577},
    {"gammaincomplete(2, 1)", 0.8646647167633873},
    {"gammaincomplete(1, 2)", 0.26424111765711533},
    {"gammaincomplete(0.5, 0.5)", 0.6826894921370859},
    {"gammaincomplete(3, 2.5)", 0.6937810815867216},
    {"gammaincomplete(10, 10)", 0.5420702855281478},
    {"gammaincomplete(0.1, 3)", 0.00015465307026467167},
    {"gammaincomplete(5, 0.7)", 0.9969537579688733},
    {"gammaincomplete(20, 15)", 0.8951357188920154},
    {"gammaincomplete(7.5, 8)", 0.47536147351239455},
    {"gammaincomplete(1, 0.2)", 0.9476195687209222},
    {"gammaincomplete(0.01, 1)", 0.009950166250831947},
    {"gammaincomplete(50, 45)", 0.7789597673745553},
    {"gammaincomplete(100, 110)", 0.17055989790810472},
    {"gammaincomplete(2.2, 4.4)", 0.1279025496009443},
    {"gammaincomplete(0.3, 0.1)", 0.9083579897300342},
    {"gammaincomplete(15, 30)", 0.00041844966832768697},
    {"gammaincomplete(4, 1)", 0.9816843611112658},
    {"gammaincomplete(999, 1000)", 0.491586426067856},
    {"gammaincomplete(12, 11.5)", 0.5961915555401914},
    {"gammadist(1, 1, 1)", 0.36787944117144233},
    {"gammadist(0.5, 2, 1)", 0.3032653298563167},
    {"gammadist(2, 2, 1)", 0.2706705664732254},
    {"gammadist(3, 2.5, 1.5)", 0.19196788093577974},
    {"gammadist(0.1, 0.5, 2)", 1.200038948430136},
    {"gammadist(10, 5, 2)", 0.08773368488392536},
    {"gammadist(4, 3, 0.5)", 0.02146960818576076},
    {"gammadist(1, 10, 0.2)", 0.18132788707821867},
    {"gammadist(7, 7, 1)", 0.1490027796743379},
    {"gammadist(0.01, 1.5, 1)", 0.1117151606788937},
    {"gammadist(25, 20, 1.2)", 0.06987775058504102},
    {"gammadist(2, 0.8, 3)", 0.15941480902965136},
    {"gammadist(5, 1, 5)", 0.07357588823428847},
    {"gammadist(1.5, 4, 0.4)", 0.5167473454689501},
    {"gammadist(8, 2, 4)", 0.06766764161830635},
    {"gammadist(0.7, 1.2, 0.6)", 0.5829599351096778},
    {"gammadist(3, 9, 0.3)", 0.3753301071633999},
    {"gammadist(15, 6, 2.5)", 0.064249256419192},
    {"gammadist(0.2, 3, 0.1)", 2.7067056647322536},
    {"gammadist(6, 6, 1)", 0.16062314104798003},
    {"chidist(1, 1)", 0.24197072451914334},
    {"chidist(1, 2)", 0.3032653298563167},
    {"chidist(0, 2)", 0.5},
    {"chidist(0.5, 3)", 0.2196956447338612},
    {"chidist(2, 4)", 0.18393972058572117},
    {"chidist(3.3, 5)", 0.1530995188310899},
    {"chidist(10, 10)", 0.08773368488392536},
    {"chidist(0.1, 1)", 1.200038948430136},
    {"chidist(7, 6)", 0.09247948673085041},
    {"chidist(15, 12)", 0.05468729734127749},
    {"chidist(1.5, 0.5)", 0.08082991466920407},
    {"chidist(4, 2.5)", 0.08878047324998525},
    {"chidist(20, 25)", 0.05245675710060106},
    {"chidist(0.8, 1.7)", 0.3456603314026692},
    {"chidist(5, 3)", 0.07322491280963243},
    {"chidist(30, 20)", 0.01620358360986844},
    {"chidist(2.2, 7)", 0.06355527156088173},
    {"chidist(9, 4)", 0.02499524221104519},
    {"chidist(0.05, 2)", 0.4876549560141663},
    {"chidist(12, 8)", 0.044617539179994455},
    {"cumchidist(1, 1)", 0.6826894921370859},
    {"cumchidist(10, 10)", 0.5595067149347875},
    {"cumchidist(1, 2)", 0.3934693402873666},
    {"cumchidist(0.5, 3)", 0.08110858834532414},
    {"cumchidist(2, 4)", 0.26424111765711533},
    {"cumchidist(3.3, 5)", 0.34615831760554555},
    {"cumchidist(0.1, 1)", 0.24817036595415073},
    {"cumchidist(7, 6)", 0.6791528011378659},
    {"cumchidist(15, 12)", 0.7585635490297244},
    {"cumchidist(1.5, 0.5)", 0.8999365132844982},
    {"cumchidist(4, 2.5)", 0.8051530416405127},
    {"cumchidist(20, 25)", 0.25317469398346304},
    {"cumchidist(0.8, 1.7)", 0.40665729362909386},
    {"cumchidist(5, 3)", 0.8282028557032669},
    {"cumchidist(30, 20)", 0.9301463393005902},
    {"cumchidist(2.2, 7)", 0.0520534876637404},
    {"cumchidist(9, 4)", 0.9389005190396673},
    {"cumchidist(0.05, 2)", 0.024690087971667333},
    {"cumchidist(12, 8)", 0.8487961172233521},
    {"cumchidist(3.84, 1)", 0.9499564787512949},
};

}  // namespace

TEST(KivFunctionCases, Math) { RunCaseFile("KivMath.cases", 150); }
TEST(KivFunctionCases, Distributions) { RunCaseFile("KivDistributions.cases", 40); }

// Each function through a whole expression, within 1e-9 of the reference relative to its size.
TEST(KivDistributions, AgreeWithReferenceLibraries) {
  // The checks in the loop are EXPECT and not ASSERT, so one wrong function does not hide the
  // results of the entries after it.
  for (const TReference& reference : References) {
    // The comparison happens inside the expression, so a failure would otherwise show only a
    // boolean and not which call went wrong.
    SCOPED_TRACE(reference.Call);
    // Room to spare: the longest call has about 33 characters, each number printed with %.17g at
    // most 24, and the fixed text 12, under 100 in all. A much longer call would be cut off by
    // snprintf and give a broken expression.
    char text[256];
    // 17 significant digits are enough to bring a double back unchanged from text. The tolerance
    // scales with the value: gamma(10.0) = 362880 may be off by about 3.6e-4, while
    // errorfunctioncomplement(9.0), near 4.1e-37, may be off by only 4.1e-46, where a fixed 1e-9
    // would accept even 0. The fabs matters for negative references such as gamma(-0.3), since no
    // absolute difference is below a negative limit. Those also produce text like "- -4.32", a
    // minus followed by a signed number.
    std::snprintf(text, sizeof text, "abs(%s - %.17g) <= %.17g", reference.Call, reference.Value,
                  1e-9 * std::fabs(reference.Value));
    const TKivEvaluation result = EvaluateKivText(text);
    // The printed form includes the type, so an error result, which prints as a text with a code,
    // cannot pass for True.
    EXPECT_EQ(lu_test::PrintedEvaluation(result), "boolean True");
    // Messages are not part of the printed form and need a check of their own.
    EXPECT_TRUE(result.Messages.empty());
  }
}

// The routine takes the shape first and the upper limit second, the reverse of the expression
// function: gammaincomplete(2, 1) is 0.8647 = 1 - exp(-2), which is shape 1 and limit 2. The
// result is an optional, and an empty one equals no number, so each EXPECT_EQ here also demands
// that a value is present.
TEST(KivMathRoutines, IncompleteGammaEdges) {
  EXPECT_EQ(KivMath::IncompleteGammaP(2, 0), 0.0);
  // A shape of zero is outside the domain. The answer is negative infinity, which no probability
  // can be, and not an empty optional.
  EXPECT_EQ(KivMath::IncompleteGammaP(0, 1), -std::numeric_limits<double>::infinity());
  // Here the shape is valid and the negative limit alone leads to the same answer.
  EXPECT_EQ(KivMath::IncompleteGammaP(1, -1), -std::numeric_limits<double>::infinity());
  // An infinite limit covers the whole distribution and must give exactly 1; summing terms in an
  // infinite argument could not get there.
  EXPECT_EQ(KivMath::IncompleteGammaP(3, std::numeric_limits<double>::infinity()), 1.0);
  // The series of a slow case converges instead of giving up after a fixed count of terms.
  const std::optional<double> slow = KivMath::IncompleteGammaP(1000, 999);
  // ASSERT, because reading an empty optional on the next line would be undefined behavior.
  ASSERT_TRUE(slow.has_value());
  // A loose check that the sum ended near the right place. The table of references holds the same
  // point, as gammaincomplete(999, 1000), to a far tighter tolerance.
  EXPECT_NEAR(*slow, 0.49159, 1e-4);
}

// The second argument selects the result: 0 gives the error function, 1 its complement. The
// equality is exact, so up to and including 0.46875 on either side of zero the complement has to
// come out as the plain subtraction; a separate approximation could differ in the last bits.
TEST(KivMathRoutines, ComplementIsOneMinusErrorFunctionBelowTheThreshold) {
  for (const double x : {-0.46875, -0.3, 0.0, 0.1, 0.25, 0.46875}) {
    EXPECT_EQ(KivMath::ErrorFunctionApprox(x, 1), 1 - KivMath::ErrorFunctionApprox(x, 0)) << x;
  }
  // The true value is below 1e-390, smaller than any positive double, so the result must be
  // exactly zero.
  EXPECT_EQ(KivMath::ErrorFunctionApprox(30, 1), 0.0);
  // For negative arguments the complement approaches 2, by erfc(-x) = 2 - erfc(x). The comparison
  // allows a few units in the last place, as std::erfc is a separate implementation.
  EXPECT_DOUBLE_EQ(KivMath::ErrorFunctionApprox(-5, 1), 2 - std::erfc(5.0));
}

// Poles give a signed infinity and not NaN, so std::tgamma, which has no such result for negative
// integers, is no drop-in replacement. At -1 and -2 the sign is that of the values just below the
// pole: gamma(-1.5) is positive and gamma(-2.7) negative. Zero takes the sign from above.
TEST(KivMathRoutines, GammaPoles) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(KivMath::Gamma(0), inf);
  EXPECT_EQ(KivMath::Gamma(-1), inf);
  EXPECT_EQ(KivMath::Gamma(-2), -inf);
  // Not a pole but an overflow: 199! is about 3.9e372, beyond the largest double of about 1.8e308.
  EXPECT_EQ(KivMath::Gamma(200), inf);
  // Close to zero the function behaves like 1/x, so a tiny argument must give a large finite value
  // and not be treated as the pole at zero.
  EXPECT_DOUBLE_EQ(KivMath::Gamma(1e-17), 1e17);
}
