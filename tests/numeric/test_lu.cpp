// SPDX-License-Identifier: GPL-3.0-or-later
// The LU solver: pivot choice, exchange record, parity, factors and solution
// on small matrices whose factorisation is known by hand, a random system for
// accuracy, the division-by-zero error of singular matrices, and agreement bit
// for bit, faults included, with the plain loops of Crout's method.
#include "numeric/lu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"

namespace {

// An n x n Matrix filled row by row from `entries`, released at scope exit.
// There is no matrix free function: the block hangs off row pointer 0.
class SquareMatrix {
public:
    SquareMatrix(int n, const std::vector<double>& entries) : n_(n), m_(matrix_new(n, n)) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                m_[i][j] = entries[i * n + j];
            }
        }
    }
    ~SquareMatrix() {
        std::free(m_[0]);
        std::free(m_);
    }
    SquareMatrix(const SquareMatrix&) = delete;
    SquareMatrix& operator=(const SquareMatrix&) = delete;

    Matrix get() const { return m_; }
    std::vector<double> entries() const {
        std::vector<double> e;
        for (int i = 0; i < n_; ++i) {
            e.insert(e.end(), m_[i], m_[i] + n_);
        }
        return e;
    }
    std::vector<double*> row_pointers() const { return {m_, m_ + n_}; }

private:
    int n_;
    Matrix m_;
};

struct SolveCase {
    const char* name;
    int n;
    std::vector<double> m;  // row by row
    std::vector<double> b;
    std::vector<int> index = {};  // expected pivot record; empty: not checked
    double parity = 0.0;          // checked with index
    std::vector<double> lu = {};  // expected factors in place; empty: not checked
    std::vector<double> x = {};   // expected solution, exact
};

// Factors worked by hand: for the swap and the tie the rows are exchanged in
// column 0, so P M is (1 0; 0 1) and (1 -1; 1 1) with L U as listed.
const SolveCase kSolveCases[] = {
    {.name = "order_one",
     .n = 1,
     .m = {4.0},
     .b = {2.0},
     .index = {0},
     .parity = 1.0,
     .lu = {4.0},
     .x = {0.5}},
    {.name = "diagonal",
     .n = 3,
     .m = {2.0, 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 8.0},
     .b = {1.0, 3.0, -2.0},
     .index = {0, 1, 2},
     .parity = 1.0,
     .lu = {2.0, 0.0, 0.0, 0.0, 4.0, 0.0, 0.0, 0.0, 8.0},
     .x = {0.5, 0.75, -0.25}},
    {.name = "swap",
     .n = 2,
     .m = {0.0, 1.0, 1.0, 0.0},
     .b = {3.0, 7.0},
     .index = {1, 1},
     .parity = -1.0,
     .lu = {1.0, 0.0, 0.0, 1.0},
     .x = {7.0, 3.0}},
    {.name = "tie_goes_to_the_later_row",
     .n = 2,
     .m = {1.0, 1.0, 1.0, -1.0},
     .b = {2.0, 0.0},
     .index = {1, 1},
     .parity = -1.0,
     .lu = {1.0, -1.0, 1.0, 2.0},
     .x = {1.0, 1.0}},
    // Column 0 takes row 2 (scaled 1 against 0.01 and 0.5). In column 1 the
    // old row 0, now in row 2, must be weighed by its own scale 1/100 (10/100
    // against 2/2), so row 1 stays; with row 2's old scale 1/2 it would win.
    {.name = "scale_moves_with_its_row",
     .n = 3,
     .m = {1.0, 10.0, 100.0, 1.0, 2.0, 0.0, 2.0, 0.0, 1.0},
     .b = {111.0, 3.0, 3.0},
     .index = {2, 1, 2},
     .parity = -1.0,
     .lu = {2.0, 0.0, 1.0, 0.5, 2.0, -0.5, 0.5, 5.0, 102.0},
     .x = {1.0, 1.0, 1.0}},
    // Only the solution is of interest: no entry of the permuted right-hand
    // side is ever non-zero.
    {.name = "zero_right_hand_side",
     .n = 3,
     .m = {0.0, 2.0, 1.0, 3.0, -1.0, 2.0, 1.0, 1.0, 4.0},
     .b = {0.0, 0.0, 0.0},
     .x = {0.0, 0.0, 0.0}},
};

TEST(LuTest, SolvesHandWorkedSystems) {
    for (const SolveCase& c : kSolveCases) {
        SCOPED_TRACE(c.name);
        clear_fp_errors();
        SquareMatrix a(c.n, c.m);
        const std::vector<double*> rows_before = a.row_pointers();
        std::vector<int> index(c.n, -7);
        double parity = 0.0;
        std::vector<double> b = c.b;

        lu_decompose(a.get(), c.n, index.data(), &parity);
        EXPECT_EQ(a.row_pointers(), rows_before);
        if (!c.index.empty()) {
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(parity, c.parity);
        }
        if (!c.lu.empty()) {
            EXPECT_EQ(a.entries(), c.lu);
        }

        lu_solve(a.get(), c.n, index.data(), b.data());
        EXPECT_EQ(b, c.x);
    }
}

struct SingularCase {
    const char* name;
    int n;
    std::vector<double> m;
    bool fails_in_decompose;
};

const SingularCase kSingularCases[] = {
    // 1 / 0 for the scale factor of row 1, before any column is processed.
    {"zero_row", 2, {1.0, 2.0, 0.0, 0.0}, true},
    // Column 0 is all zero: the pivot is 0 and column 0 divides by it.
    {"zero_column", 3, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 1.0}, true},
    // Rows proportional: the last pivot is 0, divided by only when solving.
    {"zero_last_pivot", 2, {1.0, 2.0, 2.0, 4.0}, false},
};

TEST(LuTest, SingularMatricesRaiseDivisionByZero) {
    for (const SingularCase& c : kSingularCases) {
        SCOPED_TRACE(c.name);
        clear_fp_errors();
        SquareMatrix a(c.n, c.m);
        std::vector<int> index(c.n, -7);
        double parity = 0.0;
        std::vector<double> b(c.n, 1.0);

        const auto decomposed =
            fp_error_kind([&] { lu_decompose(a.get(), c.n, index.data(), &parity); });
        if (c.fails_in_decompose) {
            EXPECT_EQ(decomposed, FloatingPointError::Kind::DivisionByZero);
            continue;
        }
        ASSERT_EQ(decomposed, std::nullopt);
        EXPECT_EQ(fp_error_kind([&] { lu_solve(a.get(), c.n, index.data(), b.data()); }),
                  FloatingPointError::Kind::DivisionByZero);
    }
}

TEST(LuTest, ZeroRowFailsBeforeAnyColumnIsTouched) {
    clear_fp_errors();
    const std::vector<double> m = {3.0, 1.0, 2.0, 0.0, 0.0, 0.0, 1.0, 5.0, 4.0};
    SquareMatrix a(3, m);
    std::vector<int> index(3, -7);
    double parity = 0.0;

    EXPECT_THROW(lu_decompose(a.get(), 3, index.data(), &parity), FloatingPointError);
    EXPECT_EQ(a.entries(), m);
    EXPECT_EQ(index, std::vector<int>(3, -7));
    EXPECT_NO_THROW(check_fp_errors());
}

TEST(LuTest, RandomDiagonallyDominantSystemHasTinyResidual) {
    clear_fp_errors();
    constexpr int n = 8;
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);

    std::vector<double> m(n * n);
    for (int i = 0; i < n; ++i) {
        double off = 0.0;
        for (int j = 0; j < n; ++j) {
            m[i * n + j] = uniform(rng);
            off += j == i ? 0.0 : std::fabs(m[i * n + j]);
        }
        m[i * n + i] = (m[i * n + i] < 0.0 ? -1.0 : 1.0) * (off + 1.0);
    }
    std::vector<double> b(n);
    for (double& v : b) {
        v = uniform(rng);
    }

    SquareMatrix a(n, m);
    std::vector<int> index(n);
    double parity = 0.0;
    std::vector<double> x = b;
    lu_decompose(a.get(), n, index.data(), &parity);
    lu_solve(a.get(), n, index.data(), x.data());

    double residual = 0.0;
    double scale = 0.0;
    for (int i = 0; i < n; ++i) {
        double row = -b[i];
        double row_scale = std::fabs(b[i]);
        for (int j = 0; j < n; ++j) {
            row += m[i * n + j] * x[j];
            row_scale += std::fabs(m[i * n + j] * x[j]);
        }
        residual = std::fmax(residual, std::fabs(row));
        scale = std::fmax(scale, row_scale);
    }
    EXPECT_LT(residual, 1e-12 * scale);
    EXPECT_TRUE(parity == 1.0 || parity == -1.0);
}

// Crout's method and the substitutions as plain loops, one entry at a time:
// the order of every operation and the place of every checkpoint that the
// solver's results are defined by.
void reference_decompose(Matrix a, int n, int* index, double* parity) {
    std::vector<double> s(n);
    *parity = 1.0;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            if (std::fabs(a[i][j]) > big) {
                big = std::fabs(a[i][j]);
            }
        }
        s[i] = 1.0 / big;
    }
    check_fp_errors();
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k) {
                sum = sum - a[i][k] * a[k][j];
            }
            a[i][j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k) {
                sum = sum - a[i][k] * a[k][j];
            }
            a[i][j] = sum;
            const double dum = s[i] * std::fabs(sum);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k) {
                const double dum = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = dum;
            }
            *parity = -*parity;
            s[imax] = s[j];
        }
        index[j] = imax;
        if (j != n - 1) {
            const double dum = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i) {
                a[i][j] = a[i][j] * dum;
            }
            check_fp_errors();
        }
    }
}

void reference_solve(Matrix a, int n, const int* index, double* b) {
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        if (first != -1) {
            for (int j = first; j < i; ++j) {
                sum = sum - a[i][j] * b[j];
            }
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) {
            sum = sum - a[i][j] * b[j];
        }
        b[i] = sum / a[i][i];
    }
    check_fp_errors();
}

// Everything a decomposition and a solve leave behind, as bit patterns: the
// entries, the pivot record, the parity, the fault each call threw, the fault
// flags a quiet return left raised, and the solution.
struct Outcome {
    std::vector<std::uint64_t> entries;
    std::vector<int> index;
    std::uint64_t parity;
    std::optional<FloatingPointError::Kind> decompose_fault;
    int flags_after_decompose = 0;
    std::optional<FloatingPointError::Kind> solve_fault;
    std::vector<std::uint64_t> x;
};

std::vector<std::uint64_t> bits_of(const std::vector<double>& v) {
    std::vector<std::uint64_t> bits;
    for (double d : v) {
        bits.push_back(std::bit_cast<std::uint64_t>(d));
    }
    return bits;
}

template <class Decompose, class Solve>
Outcome run(Decompose decompose, Solve solve, int n, const std::vector<double>& m,
            const std::vector<double>& b) {
    clear_fp_errors();
    SquareMatrix a(n, m);
    Outcome o;
    o.index.assign(n, -7);
    double parity = 0.0;
    std::vector<double> x = b;
    o.decompose_fault = fp_error_kind([&] { decompose(a.get(), n, o.index.data(), &parity); });
    if (!o.decompose_fault) {
        o.flags_after_decompose = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
        o.solve_fault = fp_error_kind([&] { solve(a.get(), n, o.index.data(), x.data()); });
    }
    o.entries = bits_of(a.entries());
    o.parity = std::bit_cast<std::uint64_t>(parity);
    o.x = bits_of(x);
    clear_fp_errors();
    return o;
}

// Matrices of every kind the solver may meet: dense ones that make it pivot
// everywhere, diagonally dominant ones, small integers full of ties, exact
// zero pivots and singular rows, a few entries among huge, tiny, infinite and
// NaN values, and entries of any magnitude from 1e-300 to 1e300, whose
// products overflow, or turn invalid, in any column (the last one included)
// and whose scaled pivot candidates s[i] |sum| overflow on their own. The
// right-hand sides are dense, or zero up to one entry, so that the forward
// pass starts anywhere.
std::vector<double> random_entries(std::mt19937& rng, int count, int kind) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    const double inf = INFINITY;
    const double wild[] = {0.0, 1.0, -1.0, 3.0, 0.5, 1e300, -1e300, 1e-300, 1e-310, inf, -inf, NAN};
    std::uniform_int_distribution<int> pick_wild(0, std::size(wild) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<double> v(count);
    for (double& e : v) {
        switch (kind) {
            case 0:
                e = uniform(rng);
                break;
            case 1:
                e = small(rng);
                break;
            case 4:
                e = std::pow(10.0, 300.0 * uniform(rng)) * (uniform(rng) < 0.0 ? -1.0 : 1.0);
                break;
            default:
                e = percent(rng) < 3 ? wild[pick_wild(rng)] : uniform(rng);
                break;
        }
    }
    return v;
}

void expect_same_outcome(int n, const std::vector<double>& m, const std::vector<double>& b) {
    const Outcome expected = run(reference_decompose, reference_solve, n, m, b);
    const Outcome actual = run(lu_decompose, lu_solve, n, m, b);
    EXPECT_EQ(actual.decompose_fault, expected.decompose_fault);
    EXPECT_EQ(actual.flags_after_decompose, expected.flags_after_decompose);
    EXPECT_EQ(actual.solve_fault, expected.solve_fault);
    EXPECT_EQ(actual.index, expected.index);
    EXPECT_EQ(actual.parity, expected.parity);
    EXPECT_EQ(actual.entries, expected.entries);
    EXPECT_EQ(actual.x, expected.x);
}

TEST(LuTest, AgreesBitForBitWithThePlainLoops) {
    // Where a fault is raised depends on its column: in the middle one it
    // ends the decomposition; in the last one the decomposition has no
    // checkpoint, so the flag stays raised and the solve reports it.
    // (After the exchange in column 0, row 1 is (1, 1e308) with multiplier 1
    // below (1, -1e308), and 1e308 - (-1e308) overflows.)
    struct Fixed {
        const char* name;
        int n;
        std::vector<double> m;
        std::optional<FloatingPointError::Kind> decompose_fault, solve_fault;
    };
    const Fixed fixed[] = {
        {"overflow_in_a_middle_column", 3, {1.0, 1e308, 0.0, 1.0, -1e308, 0.0, 0.0, 0.0, 1.0},
         FloatingPointError::Kind::Overflow, std::nullopt},
        {"overflow_in_the_last_column", 2, {1.0, 1e308, 1.0, -1e308},
         std::nullopt, FloatingPointError::Kind::Overflow},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.name);
        const std::vector<double> b(f.n, 1.0);
        const Outcome o = run(lu_decompose, lu_solve, f.n, f.m, b);
        EXPECT_EQ(o.decompose_fault, f.decompose_fault);
        EXPECT_EQ(o.solve_fault, f.solve_fault);
        expect_same_outcome(f.n, f.m, b);
    }

    std::mt19937 rng(424242u);
    std::vector<int> sizes;
    for (int n = 1; n <= 40; ++n) {
        sizes.push_back(n);
    }
    sizes.insert(sizes.end(), {63, 64, 65, 97, 130});
    int faults = 0;
    for (int n : sizes) {
        for (int kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", kind " << kind);
            std::vector<double> m = random_entries(rng, n * n, kind == 3 ? 0 : kind);
            if (kind == 3) {  // diagonally dominant
                for (int i = 0; i < n; ++i) {
                    m[i * n + i] += m[i * n + i] < 0.0 ? -n : n;
                }
            }
            std::vector<double> b = random_entries(rng, n, 0);
            if (n > 1 && kind % 2 == 1) {
                std::uniform_int_distribution<int> at(0, n - 1);
                const int keep = at(rng);
                for (int i = 0; i < n; ++i) {
                    b[i] = i == keep ? b[i] : 0.0;
                }
            }
            expect_same_outcome(n, m, b);
            const Outcome o = run(reference_decompose, reference_solve, n, m, b);
            faults += o.decompose_fault || o.solve_fault ? 1 : 0;
        }
    }
    // The cases must reach the faults, not only the quiet paths.
    EXPECT_GT(faults, 20);
}

}  // namespace
