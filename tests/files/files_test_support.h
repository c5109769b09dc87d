// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the files layer share: every double of each page's
// record listed once (to fill a record with arbitrary bits and to compare
// two records bit for bit), a temporary folder, and the page step written
// out as the page's tick takes it.
#pragma once

#include "files/records.h"
#include "files/setup.h"
#include "models/cmp_model.h"
#include "models/cmrp_model.h"
#include "models/dp_model.h"
#include "models/drp_model.h"
#include "models/parallel_model.h"
#include "numeric/arrays.h"
#include "numeric/fp_error.h"
#include "numeric/rk4.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace files_test {

// f(double&) for every double a setup carries, f_cache(double&) for the
// caches apply recomputes; the integers and the form by hand.
template <class F>
void each_double(DPSystem& s, F&& f) {
    for (double* p : {&s.mass1, &s.mass2, &s.length1, &s.length2, &s.torque_bias1, &s.torque_bias2,
                      &s.torque_amplitude1, &s.torque_amplitude2, &s.torque_frequency1, &s.torque_frequency2,
                      &s.friction1, &s.friction2, &s.x_offset, &s.y_offset, &s.x_amplitude, &s.y_amplitude,
                      &s.x_frequency, &s.y_frequency, &s.gravity, &s.step, &s.t0})
        f(*p);
    for (int i = 0; i < 4; ++i) {
        f(s.initial[i]);
        f(s.state[i]);
    }
}

template <class F>
void each_double(DRPSystem& s, F&& f) {
    for (double* p : {&s.mass1, &s.mass2, &s.length1, &s.length2, &s.distance, &s.angle, &s.inertia1, &s.inertia2,
                      &s.torque_bias1, &s.torque_bias2, &s.torque_amplitude1, &s.torque_amplitude2,
                      &s.torque_frequency1, &s.torque_frequency2, &s.friction1, &s.friction2, &s.x_offset,
                      &s.y_offset, &s.x_amplitude, &s.y_amplitude, &s.x_frequency, &s.y_frequency, &s.gravity,
                      &s.step, &s.t0})
        f(*p);
    for (int i = 0; i < 4; ++i) {
        f(s.initial[i]);
        f(s.state[i]);
    }
}

template <class S, class F>
void each_tail_double(S& s, F&& f) {
    for (double* p : {&s.x_offset, &s.y_offset, &s.x_amplitude, &s.y_amplitude, &s.x_frequency, &s.y_frequency,
                      &s.gravity, &s.step, &s.t0})
        f(*p);
}

template <class S, class F>
void each_parallel_double(S& s, int n, F&& f) {
    for (Vector v : {s.mass, s.length, s.distance, s.angle, s.inertia, s.torque_bias, s.torque_amplitude,
                     s.torque_frequency, s.friction})
        for (int i = 0; i < n; ++i) f(v[i]);
    each_tail_double(s, f);
    for (int i = 0; i < 2 * n; ++i) {
        f(s.initial[i]);
        f(s.state[i]);
    }
}

template <class F>
void each_double(SQRPSystem& s, F&& f) { each_parallel_double(s, 4, f); }
template <class F>
void each_double(SMRPSystem& s, F&& f) { each_parallel_double(s, s.number, f); }

template <class F>
void each_double(CMPSystem& s, F&& f) {
    for (Vector v : {s.mass, s.length, s.torque_bias, s.torque_amplitude, s.torque_frequency, s.friction})
        for (int i = 0; i < s.number; ++i) f(v[i]);
    each_tail_double(s, f);
    for (int i = 0; i < 2 * s.number; ++i) {
        f(s.initial[i]);
        f(s.state[i]);
    }
}

template <class F>
void each_double(CMRPSystem& s, F&& f) { each_parallel_double(s, s.number, f); }

// The caches, compared but never filled by hand.
inline std::vector<double> caches(const DPSystem&) { return {}; }
inline std::vector<double> caches(const DRPSystem&) { return {}; }
inline std::vector<double> caches(const SQRPSystem&) { return {}; }
inline std::vector<double> caches(const SMRPSystem&) { return {}; }
inline std::vector<double> caches(const CMPSystem& s) { return {s.tail_mass, s.tail_mass + s.number}; }
inline std::vector<double> caches(const CMRPSystem& s) {
    std::vector<double> c(s.tail_mass, s.tail_mass + s.number + 1);
    c.insert(c.end(), s.mass_diagonal, s.mass_diagonal + s.number);
    return c;
}

// The number of pendulums of a record of the models' own types.
template <class S>
int pendulums_of(const S& s) {
    return sim::system_of<S>().pendulums(&s);
}

// Every bit a setup carries of the record, the caches, count and the form.
template <class S>
std::vector<std::uint64_t> record_bits(const S& record) {
    S& s = const_cast<S&>(record);
    std::vector<std::uint64_t> bits;
    auto put = [&](double& v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    };
    bits.push_back(static_cast<std::uint64_t>(pendulums_of(s)));
    each_double(s, put);
    for (double v : caches(s)) put(v);
    bits.push_back(static_cast<std::uint64_t>(s.count));
    bits.push_back(reinterpret_cast<std::uintptr_t>(s.dvdt));
    return bits;
}

// Finite doubles of every kind: random bit patterns (all exponents, both
// signs), negative zero, the least subnormal, the largest double.
class ArbitraryDoubles {
public:
    explicit ArbitraryDoubles(unsigned seed) : rng_(seed) {}
    double operator()() {
        switch (rng_() % 8) {
        case 0: return -0.0;
        case 1: return std::numeric_limits<double>::denorm_min();
        case 2: return -std::numeric_limits<double>::max();
        default:
            for (;;) {
                const std::uint64_t b = rng_();
                double v;
                std::memcpy(&v, &b, sizeof v);
                if (std::isfinite(v)) return v;
            }
        }
    }

private:
    std::mt19937_64 rng_;
};

// Every double of the record arbitrary (the step and t0 kept small enough
// that t0 + count × step stays finite), a count, the form, and the caches
// brought up to date as an edit would.
template <class S>
void scramble(S& s, unsigned seed, files::Form form, DvdtFunction lagrange, DvdtFunction hamilton) {
    ArbitraryDoubles arbitrary(seed);
    each_double(s, [&](double& v) { v = arbitrary(); });
    s.step = std::ldexp(arbitrary() == 0.0 ? 1.0 : 0.7, -(static_cast<int>(seed % 20)));
    s.t0 = -1.25e3 + static_cast<double>(seed) * 0.1;
    s.count = static_cast<int>(seed * 7919u % 100000u);
    s.dvdt = form == files::Form::Lagrange ? lagrange : hamilton;
    if constexpr (std::is_same_v<S, CMPSystem>) cmp_update_tail_mass(&s);
    if constexpr (std::is_same_v<S, CMRPSystem>) {
        cmrp_update_tail_mass(&s);
        cmrp_update_mass_diagonal(&s);
    }
}

// The page step written out as the page's tick takes it.
template <class S>
void tick_step(S& s, void* model, int n) {
    const int taken = s.count;
    s.count = taken + 1;
    clear_fp_errors();
    rk4_step(model, s.step, n, s.dvdt, s.t0 + static_cast<double>(taken) * s.step, s.state, s.next);
    vector_copy(n, s.next, s.state);
}

inline std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

inline void write_text(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
}

inline std::string read_text(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace files_test
