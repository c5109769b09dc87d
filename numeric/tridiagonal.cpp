// SPDX-License-Identifier: GPL-3.0-or-later
// Eigenvalues of a symmetric tridiagonal matrix by Sturm counts and
// Laguerre's iteration, eigenvectors by twisted factorisation (see the
// header for the equations).
//
// Every block is scaled by a power of 2 (exactly) so that its entries are
// below 1 in magnitude: the pivots, kept at least kPivotMin in magnitude,
// and their derivatives then stay far from overflow (the largest terms are
// near 1e180, reached only right beside an eigenvalue of a leading part of
// the block), and no fault flag is raised by the iteration itself.
#include "numeric/tridiagonal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "numeric/fp_error.h"
#include "numeric/parallel.h"

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Shifts evaluated side by side in one pass over a block.
constexpr int kLanes = 8;

// Eigenvalues of one part of the work that parallel_for shares out.
constexpr int kPartEigenvalues = 64;

// Pivots of a scaled block smaller than this in magnitude are taken as
// -kPivotMin.
constexpr double kPivotMin = 1e-60;

// Laguerre's iteration stops when its step is below kRelativeStep of the
// iterate (or below kAbsoluteStep, for an eigenvalue 0); an interval of
// several eigenvalues narrower than kCluster of its ends, or too narrow to
// be split, gives them all its middle.
constexpr double kRelativeStep = 1e-14;
constexpr double kAbsoluteStep = 1e-290;
constexpr double kCluster = 16 * kEps;

// Iterations after which an eigenvalue is taken as the middle of its
// interval (bisection alone gets there within 60 iterations of its own).
constexpr int kMostIterations = 200;

double pivot(double q) { return std::fabs(q) < kPivotMin ? -kPivotMin : q; }

// A scaled block as the evaluations read it: its diagonal and the squares
// of its off-diagonal.
struct View {
    int size;
    const double* a;
    const double* b2;
};

// At each of x[0..lanes-1]: the Sturm count, G = p'/p and H = G^2 - p''/p,
// from the pivots q_i and their first and second derivatives in x. The
// lanes past `lanes` repeat x[0] and are not returned.
void evaluate(const View& v, int lanes, const double* x, int* count, double* g, double* h) {
    double shift[kLanes], inverse[kLanes], first[kLanes], second[kLanes];
    double sum_g[kLanes], sum_h[kLanes], negative[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        shift[k] = x[k < lanes ? k : 0];
        const double q = pivot(v.a[0] - shift[k]);
        inverse[k] = 1.0 / q;
        first[k] = -1.0;
        second[k] = 0.0;
        negative[k] = q < 0.0 ? 1.0 : 0.0;
        sum_g[k] = -inverse[k];
        sum_h[k] = inverse[k] * inverse[k];
    }
    for (int i = 1; i < v.size; ++i) {
        const double ai = v.a[i];
        const double bb = v.b2[i - 1];
        for (int k = 0; k < kLanes; ++k) {
            const double r = inverse[k];
            const double r2 = r * r;
            const double d1 = first[k];
            double q = ai - shift[k] - bb * r;
            // pivot(q) without a branch, so that the lanes go as vectors
            const double small = std::fabs(q) < kPivotMin ? 1.0 : 0.0;
            q = q + small * (-kPivotMin - q);
            const double q1 = -1.0 + bb * d1 * r2;
            const double q2 = bb * r2 * (second[k] - 2.0 * d1 * d1 * r);
            const double rq = 1.0 / q;
            const double u = q1 * rq;
            inverse[k] = rq;
            first[k] = q1;
            second[k] = q2;
            negative[k] += q < 0.0 ? 1.0 : 0.0;
            sum_g[k] += u;
            sum_h[k] += u * u - q2 * rq;
        }
    }
    for (int k = 0; k < lanes; ++k) {
        count[k] = static_cast<int>(negative[k]);
        g[k] = sum_g[k];
        h[k] = sum_h[k];
    }
}

// Laguerre's step from a point with G and H toward the nearest root above
// it (up) or below it, for a polynomial of degree m; false when the
// denominator has lost its sign to rounding.
bool laguerre_step(int m, double g, double h, bool up, double* step) {
    const double dm = m;
    double spread = (dm - 1.0) * (dm * h - g * g);
    if (!(spread > 0.0)) spread = 0.0;
    const double root = std::sqrt(spread);
    const double denominator = up ? root - g : g + root;
    if (!(denominator > 0.0)) return false;
    *step = up ? dm / denominator : -dm / denominator;
    return true;
}

// One piece of the search in a block: an interval [low, high] with `below`
// eigenvalues under low and `above` under high, and the point x where it is
// evaluated next. A split (above - below >= 2) is evaluated at its middle;
// a root (above - below == 1) at its Laguerre iterate.
struct Piece {
    double low, high;
    int below, above;
    double x;
    int iterations;
};

// The eigenvalues below..above-1 of one block that lie in [first, last)
// (block-local indices), into values[index].
class Search {
public:
    Search(const View& v, int first, int last, double* values)
        : v_(v), first_(first), last_(last), values_(values) {}

    void run(double low, double high) {
        waiting_.push_back({low, high, 0, v_.size, 0.5 * (low + high), 0});
        Piece lanes[kLanes];
        int busy = 0;
        for (;;) {
            while (busy < kLanes && !waiting_.empty()) {
                lanes[busy++] = waiting_.back();
                waiting_.pop_back();
            }
            if (busy == 0) return;
            double x[kLanes];
            int count[kLanes];
            double g[kLanes], h[kLanes];
            for (int k = 0; k < busy; ++k) x[k] = lanes[k].x;
            evaluate(v_, busy, x, count, g, h);
            int kept = 0;
            for (int k = 0; k < busy; ++k) {
                Piece p = lanes[k];
                const bool going = p.above - p.below == 1 ? advance_root(p, count[k], g[k], h[k])
                                                          : split(p, count[k], g[k], h[k]);
                if (going) lanes[kept++] = p;
            }
            busy = kept;
        }
    }

private:
    bool wanted(int below, int above) const { return below < above && below < last_ && above > first_; }

    // The root of p evaluated at p.x: the count moves one end of its
    // interval there, and Laguerre's step from there gives the next point;
    // false once the eigenvalue is stored.
    bool advance_root(Piece& p, int count, double g, double h) {
        const int k = p.below;
        const bool up = count <= k;  // fewer than k + 1 eigenvalues below x: lambda_k >= x
        if (up) {
            p.low = p.x;
        } else {
            p.high = p.x;
        }
        const double tolerance = std::max(kRelativeStep * std::fabs(p.x), kAbsoluteStep);
        double step = 0.0;
        const bool stepped = laguerre_step(v_.size, g, h, up, &step);
        double next = p.x + step;
        const bool inside = next > p.low && next < p.high;
        if (stepped && std::fabs(step) <= tolerance) {
            values_[k] = inside ? next : p.x;
            return false;
        }
        if (!stepped || !inside) next = 0.5 * (p.low + p.high);
        if (p.high - p.low <= tolerance || !(next > p.low && next < p.high) || ++p.iterations > kMostIterations) {
            values_[k] = 0.5 * (p.low + p.high);
            return false;
        }
        p.x = next;
        return true;
    }

    // The split evaluated at its middle: each half that holds wanted
    // eigenvalues goes on, a half with one of them as a root whose first
    // step is taken from the middle just evaluated. Returns false: the split
    // itself is done.
    bool split(const Piece& p, int count, double g, double h) {
        count = std::clamp(count, p.below, p.above);  // a count outside the interval's own is rounding's
        const Piece halves[2] = {{p.low, p.x, p.below, count, p.x, 0}, {p.x, p.high, count, p.above, p.x, 0}};
        for (Piece half : halves) {
            if (!wanted(half.below, half.above)) continue;
            if (half.above - half.below == 1) {
                if (advance_root(half, count, g, h)) waiting_.push_back(half);
            } else if (const double middle = 0.5 * (half.low + half.high);
                       half.high - half.low <= kCluster * std::max(std::fabs(half.low), std::fabs(half.high)) ||
                       !(middle > half.low && middle < half.high)) {
                for (int k = std::max(half.below, first_); k < std::min(half.above, last_); ++k) values_[k] = middle;
            } else {
                half.x = middle;
                waiting_.push_back(half);
            }
        }
        return false;
    }

    View v_;
    int first_, last_;
    double* values_;
    std::vector<Piece> waiting_;
};

// An interval holding every eigenvalue of the scaled block: Gershgorin's,
// widened until the counts at its ends are 0 and the block's size.
std::pair<double, double> enclosing_interval(const View& v, const double* b) {
    double low = v.a[0];
    double high = v.a[0];
    for (int i = 0; i < v.size; ++i) {
        const double radius = (i > 0 ? std::fabs(b[i - 1]) : 0.0) + (i + 1 < v.size ? std::fabs(b[i]) : 0.0);
        low = std::min(low, v.a[i] - radius);
        high = std::max(high, v.a[i] + radius);
    }
    double margin = 4 * kEps * std::max({std::fabs(low), std::fabs(high), 1.0});
    for (;;) {
        low -= margin;
        high += margin;
        const double x[2] = {low, high};
        int count[2];
        double g[2], h[2];
        evaluate(v, 2, x, count, g, h);
        if (count[0] == 0 && count[1] == v.size) return {low, high};
        margin *= 2;
    }
}

}  // namespace

SymmetricTridiagonal::SymmetricTridiagonal(int n, const double* a, const double* b)
    : SymmetricTridiagonal(n, a, b, false) {
    solve_all();
}

// The largest eigenvalue of each block (the last of its own), the largest of
// them unscaled.
double SymmetricTridiagonal::largest_eigenvalue(int n, const double* a, const double* b) {
    if (n < 1) return 0.0;
    const SymmetricTridiagonal t(n, a, b, false);
    double largest = -std::numeric_limits<double>::infinity();
    for (const Block& blk : t.blocks_) {
        double top = t.a_[static_cast<std::size_t>(blk.start)];
        if (blk.size > 1) {
            const View v{blk.size, t.a_.data() + blk.start, t.b2_.data() + blk.start};
            const auto [low, high] = enclosing_interval(v, t.b_.data() + blk.start);
            std::vector<double> values(static_cast<std::size_t>(blk.size));
            Search(v, blk.size - 1, blk.size, values.data()).run(low, high);
            top = values.back();
        }
        largest = std::max(largest, top * blk.scale);
    }
    check_fp_errors();
    return largest;
}

SymmetricTridiagonal::SymmetricTridiagonal(int n, const double* a, const double* b, bool)
    : n_(n), a_(a, a + n), b_(n > 1 ? b : nullptr, n > 1 ? b + (n - 1) : nullptr), b2_(), values_(n), block_of_(n) {
    check_fp_errors();  // a fault in working out the entries is reported as itself
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(a[i]) || (i + 1 < n && !std::isfinite(b[i]))) {
            throw FloatingPointError(FloatingPointError::Kind::InvalidOperation);
        }
    }
    b_.push_back(0.0);  // b_[n - 1]: past the last row, a split
    b2_.assign(b_.size(), 0.0);

    // The unreduced blocks, each scaled by the power of 2 just above its
    // largest entry.
    for (int start = 0; start < n;) {
        int end = start;
        while (end + 1 < n && !(std::fabs(b_[end]) <= kEps * std::sqrt(std::fabs(a_[end])) *
                                                           std::sqrt(std::fabs(a_[end + 1])))) {
            ++end;
        }
        b_[end] = 0.0;
        double largest = 0.0;
        for (int i = start; i <= end; ++i) largest = std::max({largest, std::fabs(a_[i]), std::fabs(b_[i])});
        const int exponent = largest > 0.0 ? std::ilogb(largest) + 1 : 0;
        for (int i = start; i <= end; ++i) {
            a_[i] = std::ldexp(a_[i], -exponent);
            b_[i] = std::ldexp(b_[i], -exponent);
            b2_[i] = b_[i] * b_[i];
        }
        blocks_.push_back({start, end - start + 1, std::ldexp(1.0, exponent)});
        start = end + 1;
    }
}

void SymmetricTridiagonal::solve_all() {
    const int n = n_;
    // Block-local eigenvalues into values_ at the block's rows, found in
    // parts of kPartEigenvalues.
    struct Part {
        int block, first, last;
    };
    std::vector<Part> parts;
    std::vector<std::pair<double, double>> intervals(blocks_.size());
    for (std::size_t j = 0; j < blocks_.size(); ++j) {
        const Block& blk = blocks_[j];
        if (blk.size == 1) {
            values_[blk.start] = a_[blk.start];
            continue;
        }
        const View v{blk.size, a_.data() + blk.start, b2_.data() + blk.start};
        intervals[j] = enclosing_interval(v, b_.data() + blk.start);
        for (int first = 0; first < blk.size; first += kPartEigenvalues) {
            parts.push_back({static_cast<int>(j), first, std::min(first + kPartEigenvalues, blk.size)});
        }
    }
    parallel_for(parts.size(), [&](std::size_t i) {
        const Part& part = parts[i];
        const Block& blk = blocks_[static_cast<std::size_t>(part.block)];
        const View v{blk.size, a_.data() + blk.start, b2_.data() + blk.start};
        Search search(v, part.first, part.last, values_.data() + blk.start);
        search.run(intervals[static_cast<std::size_t>(part.block)].first,
                   intervals[static_cast<std::size_t>(part.block)].second);
    });

    // Unscaled, and every block's values merged in ascending order.
    std::vector<std::pair<double, int>> merged(static_cast<std::size_t>(n));
    for (std::size_t j = 0; j < blocks_.size(); ++j) {
        const Block& blk = blocks_[j];
        for (int i = blk.start; i < blk.start + blk.size; ++i) {
            merged[static_cast<std::size_t>(i)] = {values_[i] * blk.scale, static_cast<int>(j)};
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const std::pair<double, int>& x, const std::pair<double, int>& y) { return x.first < y.first; });
    for (int i = 0; i < n; ++i) {
        values_[i] = merged[static_cast<std::size_t>(i)].first;
        block_of_[i] = merged[static_cast<std::size_t>(i)].second;
    }
    check_fp_errors();
}

// The pivots from the top and from the bottom of the scaled block, the
// twist where gamma is least, and the vector grown from it both ways; a
// growth past 1e100 scales down what has been written, so nothing overflows.
void SymmetricTridiagonal::eigenvector(int k, double* z) const {
    const Block& blk = blocks_[static_cast<std::size_t>(block_of_[k])];
    for (int i = 0; i < n_; ++i) z[i] = 0.0;
    const int m = blk.size;
    double* x = z + blk.start;
    if (m == 1) {
        x[0] = 1.0;
        return;
    }
    const double* a = a_.data() + blk.start;
    const double* b = b_.data() + blk.start;
    const double* b2 = b2_.data() + blk.start;
    const double lambda = values_[k] / blk.scale;

    std::vector<double> top(static_cast<std::size_t>(m));
    std::vector<double> bottom(static_cast<std::size_t>(m));
    top[0] = pivot(a[0] - lambda);
    for (int i = 1; i < m; ++i) top[i] = pivot(a[i] - lambda - b2[i - 1] / top[i - 1]);
    bottom[m - 1] = pivot(a[m - 1] - lambda);
    for (int i = m - 2; i >= 0; --i) bottom[i] = pivot(a[i] - lambda - b2[i] / bottom[i + 1]);
    int twist = 0;
    double least = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m; ++i) {
        const double gamma = std::fabs(top[i] + bottom[i] - (a[i] - lambda));
        if (gamma < least) {
            least = gamma;
            twist = i;
        }
    }

    constexpr double kLarge = 1e100;
    x[twist] = 1.0;
    for (int i = twist - 1; i >= 0; --i) {
        x[i] = -b[i] * x[i + 1] / top[i];
        if (std::fabs(x[i]) > kLarge) {
            for (int j = i; j <= twist; ++j) x[j] /= kLarge;
        }
    }
    for (int i = twist; i + 1 < m; ++i) {
        x[i + 1] = -b[i] * x[i] / bottom[i + 1];
        if (std::fabs(x[i + 1]) > kLarge) {
            for (int j = 0; j <= i + 1; ++j) x[j] /= kLarge;
        }
    }

    double largest = 0.0;
    for (int i = 0; i < m; ++i) largest = std::max(largest, std::fabs(x[i]));
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        const double y = x[i] / largest;
        sum += y * y;
    }
    const double norm = largest * std::sqrt(sum);
    for (int i = 0; i < m; ++i) x[i] /= norm;
    check_fp_errors();
}
