// The LU solver: pivot choice, exchange record, parity, factors and solution
// on small matrices whose factorisation is known by hand, a random system for
// accuracy, and the division-by-zero error of singular matrices.
#include "numeric/lu.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
