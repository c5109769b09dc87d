// SPDX-License-Identifier: GPL-3.0-or-later
// The symmetric tridiagonal eigensolver against Eigen's QR iteration on the
// same matrices: random, graded over many orders of magnitude, split into
// blocks with the same eigenvalues in several of them, clustered; its
// eigenvectors by their residuals and their orthogonality; and its values
// the same to the bit on one thread and on many.
#include "numeric/tridiagonal.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/parallel.h"

namespace {

using Vec = std::vector<double>;

struct Tridiagonal {
    std::string name;
    Vec a, b;
};

Tridiagonal random_matrix(unsigned seed, int n) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Tridiagonal t{"random " + std::to_string(n), Vec(n), Vec(std::max(n - 1, 0))};
    for (double& x : t.a) x = u(rng);
    for (double& x : t.b) x = u(rng);
    return t;
}

// Entries from 1 down to 1e-30 along the diagonal.
Tridiagonal graded_matrix(int n) {
    Tridiagonal t{"graded", Vec(n), Vec(n - 1)};
    for (int i = 0; i < n; ++i) t.a[i] = std::pow(10.0, -30.0 * i / (n - 1));
    for (int i = 0; i + 1 < n; ++i) t.b[i] = 0.5 * std::sqrt(t.a[i] * t.a[i + 1]);
    return t;
}

// Three copies of one block, then a block of its own, joined by zeros: the
// block's eigenvalues three times over.
Tridiagonal split_matrix() {
    const Tridiagonal block = random_matrix(7, 5);
    Tridiagonal t{"split", {}, {}};
    for (int copy = 0; copy < 3; ++copy) {
        t.a.insert(t.a.end(), block.a.begin(), block.a.end());
        t.b.insert(t.b.end(), block.b.begin(), block.b.end());
        t.b.push_back(0.0);
    }
    t.a.insert(t.a.end(), {2.0, 3.0});
    t.b.push_back(0.5);
    return t;
}

// The second difference, whose eigenvalues 2 - 2 cos(k pi / (n + 1)) crowd
// at both ends of the spectrum.
Tridiagonal second_difference(int n) { return {"second difference", Vec(n, 2.0), Vec(n - 1, -1.0)}; }

Eigen::VectorXd eigen_values(const Tridiagonal& t) {
    const int n = static_cast<int>(t.a.size());
    Eigen::VectorXd d = Eigen::Map<const Eigen::VectorXd>(t.a.data(), n);
    Eigen::VectorXd e = Eigen::Map<const Eigen::VectorXd>(t.b.data(), std::max(n - 1, 0));
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
    solver.computeFromTridiagonal(d, e, Eigen::EigenvaluesOnly);
    return solver.eigenvalues();
}

double norm_of(const Tridiagonal& t) {
    double norm = 0.0;
    for (double x : t.a) norm = std::max(norm, std::fabs(x));
    for (double x : t.b) norm = std::max(norm, std::fabs(x));
    return norm;
}

// |T z - l z| for the eigenpair (l, z).
double residual(const Tridiagonal& t, double l, const Vec& z) {
    const int n = static_cast<int>(t.a.size());
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        double r = (t.a[i] - l) * z[i];
        if (i > 0) r += t.b[i - 1] * z[i - 1];
        if (i + 1 < n) r += t.b[i] * z[i + 1];
        worst = std::max(worst, std::fabs(r));
    }
    return worst;
}

std::vector<Tridiagonal> matrices() {
    return {random_matrix(1, 1), random_matrix(2, 2), random_matrix(3, 40), random_matrix(4, 300),
            graded_matrix(60), split_matrix(), second_difference(200)};
}

}  // namespace

TEST(Tridiagonal, EigenvaluesAreEigensAndEigenvectorsSolveTheMatrix) {
    for (const Tridiagonal& t : matrices()) {
        SCOPED_TRACE(t.name);
        clear_fp_errors();
        const int n = static_cast<int>(t.a.size());
        const SymmetricTridiagonal solved(n, t.a.data(), t.b.data());
        const Eigen::VectorXd expected = eigen_values(t);
        const double norm = norm_of(t);
        ASSERT_EQ(solved.size(), n);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(solved.eigenvalues()[k], expected[k], 1e-13 * norm) << "k " << k;
            if (k > 0) {
                EXPECT_LE(solved.eigenvalues()[k - 1], solved.eigenvalues()[k]);
            }
        }
        std::vector<Vec> vectors(n, Vec(n));
        for (int k = 0; k < n; ++k) {
            solved.eigenvector(k, vectors[k].data());
            EXPECT_LT(residual(t, solved.eigenvalues()[k], vectors[k]), 1e-12 * norm) << "k " << k;
        }
        // Orthonormal, the repeated eigenvalues of the split matrix included.
        for (int k = 0; k < n; ++k) {
            for (int j = k; j < n; ++j) {
                double dot = 0.0;
                for (int i = 0; i < n; ++i) dot += vectors[k][i] * vectors[j][i];
                EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-9) << "k " << k << " j " << j;
            }
        }
    }
}

// The graded matrix's smallest eigenvalues keep their relative accuracy
// (they are set by the entries to that accuracy: T = D^1/2 A D^1/2 with A
// well conditioned), and each row of T z = l z holds to the rounding of its
// own terms. The values are bisection's on Sturm counts in 60 digits.
TEST(Tridiagonal, GradedMatrixKeepsItsSmallEigenvalues) {
    const Tridiagonal t = graded_matrix(60);
    const SymmetricTridiagonal solved(60, t.a.data(), t.b.data());
    const double smallest[4] = {3.1470539629462371e-31, 1.6132553181830237e-30, 5.2901628509360703e-30,
                                1.7064907831631771e-29};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(solved.eigenvalues()[k], smallest[k], 1e-13 * smallest[k]);
    for (int k = 0; k < 60; ++k) {
        Vec z(60);
        solved.eigenvector(k, z.data());
        const double l = solved.eigenvalues()[k];
        for (int i = 0; i < 60; ++i) {
            double r = (t.a[i] - l) * z[i], size = (std::fabs(t.a[i]) + std::fabs(l)) * std::fabs(z[i]);
            if (i > 0) {
                r += t.b[i - 1] * z[i - 1];
                size += std::fabs(t.b[i - 1] * z[i - 1]);
            }
            if (i < 59) {
                r += t.b[i] * z[i + 1];
                size += std::fabs(t.b[i] * z[i + 1]);
            }
            EXPECT_LE(std::fabs(r), 1e-12 * size + 1e-300) << "k " << k << " row " << i;  // past underflow
        }
    }
}

TEST(Tridiagonal, SameValuesOnOneThreadAndOnMany) {
    const Tridiagonal t = random_matrix(11, 1000);  // 16 parts of 64 eigenvalues
    const int before = set_parallel_width(1);
    const SymmetricTridiagonal one(1000, t.a.data(), t.b.data());
    set_parallel_width(8);
    const SymmetricTridiagonal many(1000, t.a.data(), t.b.data());
    set_parallel_width(before);
    EXPECT_TRUE(one.eigenvalues() == many.eigenvalues());
}

TEST(Tridiagonal, EntriesThatAreNotFiniteAreRefused) {
    const double a[3] = {1.0, std::numeric_limits<double>::infinity(), 1.0};
    const double b[2] = {0.5, 0.5};
    EXPECT_THROW(SymmetricTridiagonal(3, a, b), FloatingPointError);
    const SymmetricTridiagonal empty(0, nullptr, nullptr);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_TRUE(empty.eigenvalues().empty());
}
