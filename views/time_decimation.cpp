// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/time_decimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace views {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegrees = 57.29577951308232;  // 180 / pi

int series_of(CurveQuantity::Kind kind) {
    switch (kind) {
    case CurveQuantity::Kind::Angle: return History::kAngle;
    case CurveQuantity::Kind::Rate: return History::kRate;
    default: return History::kEnergy;
    }
}

// The turn as a double (exact for any turn an angle of a run can reach).
double turn_of(double degrees, WrapCentre centre) noexcept {
    if (!std::isfinite(degrees)) return 0.0;
    double k = centre == WrapCentre::Zero ? std::ceil((degrees - 180.0) / 360.0) : std::floor(degrees / 360.0);
    const double w = degrees - 360.0 * k;
    if (centre == WrapCentre::Zero) {
        if (w > 180.0) k += 1.0;
        else if (w <= -180.0) k -= 1.0;
    } else {
        if (w >= 360.0) k += 1.0;
        else if (w < 0.0) k -= 1.0;
    }
    return k;
}

// The value of a sample before wrapping, for the segment it belongs to:
// degrees, deg/s or the momentum, the energy, or its drift against the
// segment's E0 and E_rest (monotone in the energy, decreasing when the
// start lay below the rest).
struct Transform {
    const CurveQuantity* quantity;
    double e0 = kNaN;
    double rest = kNaN;
    bool decreasing = false;

    void use(const History::Segment& s) {
        e0 = s.e0;
        rest = s.rest;
        decreasing = page::energy_drift(e0, e0, rest).relative && e0 - rest < 0.0;
    }
    double operator()(double v) const {
        switch (quantity->kind) {
        case CurveQuantity::Kind::Angle: return v * kDegrees;
        case CurveQuantity::Kind::Rate: return quantity->hamilton ? v : v * kDegrees;
        case CurveQuantity::Kind::Energy: return v;
        case CurveQuantity::Kind::Drift: return page::energy_drift(v, e0, rest).value;
        }
        return v;
    }
};

double raw_value(const History::Entry& e, const CurveQuantity& quantity, int pendulum, int pendulums) {
    switch (quantity.kind) {
    case CurveQuantity::Kind::Angle: return e.state[static_cast<std::size_t>(pendulum)];
    case CurveQuantity::Kind::Rate: return e.state[static_cast<std::size_t>(pendulums + pendulum)];
    default: return e.energy;
    }
}

// The first sample at or after lo whose column is at least c (end when
// none); columns grow with the sample number. The guess is where the column
// should start if it is as wide as the one before: looked at first, then
// galloped from, then bisected.
std::uint64_t first_in_column(const History& h, const Columns& cols, double c, std::uint64_t lo, std::uint64_t end,
                              std::uint64_t guess) {
    const auto column = [&](std::uint64_t n) { return std::floor(cols.to_pixel(h.time_of(n)) * cols.ratio) - cols.first; };
    std::uint64_t hi = end;
    guess = std::clamp(guess, lo, end);
    if (guess < end && column(guess) >= c) {
        // At or before the guess: gallop back.
        hi = guess;
        std::uint64_t step = 1;
        while (hi > lo) {
            const std::uint64_t probe = hi - std::min(step, hi - lo);
            if (column(probe) < c) {
                lo = probe + 1;
                break;
            }
            hi = probe;
            step *= 2;
        }
    } else {
        // After the guess: gallop on.
        lo = guess < end ? guess + 1 : end;
        std::uint64_t step = 1;
        while (lo < end) {
            const std::uint64_t probe = lo + std::min(step, end - lo) - 1;
            if (column(probe) >= c) {
                hi = probe;
                break;
            }
            lo = probe + 1;
            step *= 2;
        }
    }
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (column(mid) >= c)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Builds curves column by column from the walks of the pyramid. The curves
// it builds at once read one series with the same cuts (the energy and its
// drift): the strokes are found once, in the series' own values, and each
// curve maps them through its transform, monotone within a stroke.
class Builder {
public:
    struct Output {
        const CurveQuantity* quantity;
        std::vector<CurvePoint>* points;
        bool gap_out = true;  // nothing out yet: no gap needed
    };

    Builder(const History& h, std::vector<Output> outputs)
        : h_(h), outputs_(std::move(outputs)), quantity_(*outputs_.front().quantity), series_(series_of(quantity_.kind)),
          pendulum_(h.watched()), pendulums_(h.dimension() / 2),
          offset_(quantity_.kind == CurveQuantity::Kind::Angle  ? 2 + static_cast<std::size_t>(pendulum_)
                  : quantity_.kind == CurveQuantity::Kind::Rate ? 2 + static_cast<std::size_t>(pendulums_ + pendulum_)
                                                        : 1) {
        for (const Output& o : outputs_) drift_ = drift_ || o.quantity->kind == CurveQuantity::Kind::Drift;
        for (Output& o : outputs_) o.points->clear();
    }

    void column(std::uint64_t a, std::uint64_t b) {
        elements_.clear();
        pieces_.clear();
        open_ = false;
        const MinMaxPyramid& p = h_.pyramid();
        const std::size_t s = static_cast<std::size_t>(series_);
        walk_pyramid(
            p, a, b,
            [this, s](const MinMaxPyramid::Block& k) {
                if (k.empty(series_)) return true;  // a run of values that are not finite
                if (!k.joined(series_)) return false;
                // A wrapped angle's block must lie in one turn.
                return !quantity_.wrapped || turn_of(k.lo[s] * kDegrees, quantity_.centre) == turn_of(k.hi[s] * kDegrees, quantity_.centre);
            },
            [this, s](int, const MinMaxPyramid::Block& k, std::uint64_t first, std::uint64_t end) {
                if (k.empty(series_))
                    not_finite(false, time(first));
                else
                    finite(first, end - 1, k.lo[s], k.hi[s], end - first, k.first_starts, nullptr);
            },
            [this](std::uint64_t from, std::uint64_t to) { samples(from, to); });
        for (Output& o : outputs_) flush(o);
    }

private:
    // A stroke within a column, in the series' own values.
    struct Piece {
        std::uint64_t first, last;
        double lo, hi;
        std::uint64_t count;
        bool cut_before;
        double turn;          // of a wrapped angle
        std::size_t segment;  // for the drift's E0 and E_rest
        int raw = 0;          // points kept while every part is a single sample
        CurvePoint points[4];
    };
    struct Element {
        bool gap;     // values that are not finite
        bool single;  // of one sample (its own point, as the plain curve has)
        double t;     // the gap's time
        std::size_t piece;
    };

    // Sample n's value of the series, its segment flag and time, read by a
    // cursor that walks on through the records lying one after another.
    double raw(std::uint64_t n, bool* starts, double* t) {
        if (!(n >= cursor_ && n - cursor_ < run_.count)) {
            run_ = h_.records_at(n);
            cursor_ = n;
        }
        const std::size_t i = static_cast<std::size_t>(n - cursor_);
        const double* r = run_.records + i * run_.stride;
        *starts = run_.flags[i] != 0;
        *t = r[0];
        return r[offset_];
    }
    double time(std::uint64_t n) {
        bool starts;
        double t;
        raw(n, &starts, &t);
        return t;
    }

    // Single samples, read one after another; a sample that only goes on
    // the open stroke takes the short way.
    void samples(std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t n = from; n < to; ++n) {
            bool starts;
            double t;
            const double v = raw(n, &starts, &t);
            if (!std::isfinite(v)) {
                not_finite(true, t);
                continue;
            }
            if (open_ && prev_finite_ && !starts && !quantity_.wrapped) {
                Piece& p = pieces_.back();
                p.last = n;
                p.lo = std::min(p.lo, v);
                p.hi = std::max(p.hi, v);
                if (p.count == static_cast<std::uint64_t>(p.raw) && p.raw < 4) p.points[p.raw++] = {t, v};
                ++p.count;
                continue;
            }
            finite(n, n, v, v, 1, starts, &t);
        }
    }

    void finite(std::uint64_t first, std::uint64_t last, double lo, double hi, std::uint64_t count, bool starts,
                const double* single_t) {
        bool cut = !have_prev_ || !prev_finite_ || starts;
        double turn = 0.0;
        if (quantity_.wrapped) {
            turn = turn_of(lo * kDegrees, quantity_.centre);
            if (have_prev_ && prev_finite_ && turn != prev_turn_) cut = true;
        }
        if (cut || !open_) {
            const std::size_t segment = drift_ ? h_.segment_of(first) : 0;
            pieces_.push_back({first, last, lo, hi, 0, have_prev_ && cut, turn, segment, 0, {}});
            elements_.push_back({false, false, 0.0, pieces_.size() - 1});
            open_ = true;
        }
        Piece& p = pieces_.back();
        p.last = last;
        p.lo = std::min(p.lo, lo);
        p.hi = std::max(p.hi, hi);
        if (single_t && p.count == static_cast<std::uint64_t>(p.raw) && p.raw < 4) p.points[p.raw++] = {*single_t, lo};
        p.count += count;
        have_prev_ = true;
        prev_finite_ = true;
        prev_turn_ = turn;
    }

    void not_finite(bool single, double t) {
        open_ = false;
        elements_.push_back({true, single, t, 0});
        have_prev_ = true;
        prev_finite_ = false;
    }

    static void point(Output& o, double t, double v) {
        o.points->push_back({t, v});
        o.gap_out = std::isnan(v);
    }
    static void gap(Output& o, double t) {
        if (!o.gap_out) point(o, t, kNaN);
    }

    // The curve's transform for the piece (its segment's E0 and E_rest for
    // the drift).
    Transform transform_for(const Output& o, const Piece& p) const {
        Transform t;
        t.quantity = o.quantity;
        if (o.quantity->kind == CurveQuantity::Kind::Drift) t.use(h_.segment(p.segment));
        return t;
    }
    double shown(const Transform& t, const Piece& p, double v) const {
        const double shown = t(v);
        return quantity_.wrapped ? shown - 360.0 * p.turn : shown;
    }

    void put(Output& o, const Element& e) {
        if (e.gap) {
            if (e.single)
                point(o, e.t, kNaN);
            else
                gap(o, e.t);
            return;
        }
        const Piece& p = pieces_[e.piece];
        const Transform t = transform_for(o, p);
        if (p.count == static_cast<std::uint64_t>(p.raw)) {
            if (p.cut_before) gap(o, p.points[0].t);
            for (int i = 0; i < p.raw; ++i) point(o, p.points[i].t, shown(t, p, p.points[i].v));
            return;
        }
        // First, extremes, last: one stroke over the column's extent.
        double t_first, t_last;
        bool starts;
        const double v_first = shown(t, p, raw(p.first, &starts, &t_first));
        const double v_last = shown(t, p, raw(p.last, &starts, &t_last));
        double lo = shown(t, p, p.lo), hi = shown(t, p, p.hi);
        if (t.decreasing) std::swap(lo, hi);
        if (p.cut_before) gap(o, t_first);
        point(o, t_first, v_first);
        point(o, t_first, lo);
        point(o, t_last, hi);
        point(o, t_last, v_last);
    }

    void flush(Output& o) {
        if (elements_.empty()) return;
        put(o, elements_.front());
        if (elements_.size() < 2) return;
        // The strokes between the first and the last join nothing: their
        // union, at one time.
        intervals_.clear();
        double t_middle = kNaN;
        for (std::size_t i = 1; i + 1 < elements_.size(); ++i) {
            const Element& e = elements_[i];
            if (e.gap) continue;
            const Piece& p = pieces_[e.piece];
            if (p.count < 2) continue;  // a lone sample lights nothing
            if (std::isnan(t_middle)) t_middle = time(p.first);
            const Transform t = transform_for(o, p);
            double lo = shown(t, p, p.lo), hi = shown(t, p, p.hi);
            if (t.decreasing) std::swap(lo, hi);
            intervals_.push_back({lo, hi});
        }
        std::sort(intervals_.begin(), intervals_.end(),
                  [](const CurvePoint& x, const CurvePoint& y) { return x.t < y.t; });
        for (std::size_t i = 0; i < intervals_.size();) {
            const double lo = intervals_[i].t;
            double hi = intervals_[i].v;
            std::size_t j = i + 1;
            for (; j < intervals_.size() && intervals_[j].t <= hi; ++j) hi = std::max(hi, intervals_[j].v);
            gap(o, t_middle);
            point(o, t_middle, lo);
            point(o, t_middle, hi);
            i = j;
        }
        put(o, elements_.back());
    }

    const History& h_;
    std::vector<Output> outputs_;
    const CurveQuantity& quantity_;  // the first curve's: its series and its cuts
    const int series_;
    const int pendulum_;
    const int pendulums_;
    const std::size_t offset_;  // of the series' value in a record
    bool drift_ = false;
    History::Records run_{nullptr, nullptr, 0, 0};
    std::uint64_t cursor_ = 0;
    bool have_prev_ = false;
    bool prev_finite_ = false;
    double prev_turn_ = 0.0;
    bool open_ = false;
    std::vector<Piece> pieces_;
    std::vector<Element> elements_;
    std::vector<CurvePoint> intervals_;  // (lo, hi)
};

}  // namespace

std::int64_t wrap_turn(double degrees, WrapCentre centre) noexcept {
    const double k = turn_of(degrees, centre);
    return static_cast<std::int64_t>(std::clamp(k, -9.0e18, 9.0e18));
}

double wrap_degrees(double degrees, WrapCentre centre) noexcept {
    return degrees - 360.0 * turn_of(degrees, centre);
}

double shown_value(const History& h, const CurveQuantity& quantity, std::uint64_t n) noexcept {
    const History::Entry e = h.at(n);
    const double v = raw_value(e, quantity, h.watched(), h.dimension() / 2);
    if (!std::isfinite(v)) return kNaN;
    Transform transform;
    transform.quantity = &quantity;
    if (quantity.kind == CurveQuantity::Kind::Drift) transform.use(h.segment(h.segment_of(n)));
    const double shown = transform(v);
    return quantity.wrapped ? wrap_degrees(shown, quantity.centre) : shown;
}

void column_bounds(const History& h, const Columns& cols, ColumnBounds& out) {
    out.starts.clear();
    out.begin = out.end = h.first_number();
    if (h.empty() || cols.count <= 0) return;
    const std::uint64_t first = h.first_number(), end = h.end_number();
    out.starts.reserve(static_cast<std::size_t>(cols.count) + 1);
    std::uint64_t at = first_in_column(h, cols, 0.0, first, end, first);
    out.starts.push_back(at);
    std::uint64_t width = 0;
    for (int c = 1; c <= cols.count; ++c) {
        const std::uint64_t next = first_in_column(h, cols, c, at, end, at + width);
        width = next - at;
        at = next;
        out.starts.push_back(next);
    }
    out.begin = out.starts.front() > first ? out.starts.front() - 1 : out.starts.front();
    out.end = std::min(end, out.starts.back() + 1);
}

void decimate_curve(const History& h, const CurveQuantity& quantity, const ColumnBounds& bounds, std::vector<CurvePoint>& out) {
    decimate_curves(h, {{&quantity, &out}}, bounds);
}

void decimate_curves(const History& h, const std::vector<std::pair<const CurveQuantity*, std::vector<CurvePoint>*>>& curves,
                     const ColumnBounds& bounds) {
    for (const auto& [quantity, out] : curves) out->clear();
    if (h.empty() || bounds.starts.empty() || curves.empty()) return;
    const std::vector<std::uint64_t>& starts = bounds.starts;
    std::vector<Builder::Output> outputs;
    for (const auto& [quantity, out] : curves) outputs.push_back({quantity, out});
    Builder builder(h, std::move(outputs));
    if (bounds.begin < starts.front()) builder.column(bounds.begin, starts.front());  // the one before
    for (std::size_t c = 0; c + 1 < starts.size(); ++c)
        if (starts[c] < starts[c + 1]) builder.column(starts[c], starts[c + 1]);
    if (starts.back() < bounds.end) builder.column(starts.back(), bounds.end);  // the one after
}

void plain_curve(const History& h, const CurveQuantity& quantity, const ColumnBounds& bounds, std::vector<CurvePoint>& out) {
    out.clear();
    if (h.empty() || bounds.starts.empty()) return;
    bool have_prev = false, prev_finite = false, gap_out = true;
    double prev_turn = 0.0;
    CurveQuantity unwrapped = quantity;
    unwrapped.wrapped = false;
    for (std::uint64_t n = bounds.begin; n < bounds.end; ++n) {
        const double v = shown_value(h, unwrapped, n);
        const double t = h.time_of(n);
        if (std::isnan(v)) {
            out.push_back({t, kNaN});
            gap_out = true;
            prev_finite = false;
            have_prev = true;
            continue;
        }
        const double turn = quantity.wrapped ? turn_of(v, quantity.centre) : 0.0;
        const bool cut = have_prev && (!prev_finite || h.at(n).segment_start || turn != prev_turn);
        if (cut && !gap_out) out.push_back({t, kNaN});
        out.push_back({t, quantity.wrapped ? v - 360.0 * turn : v});
        gap_out = false;
        have_prev = true;
        prev_finite = true;
        prev_turn = turn;
    }
}

}  // namespace views
