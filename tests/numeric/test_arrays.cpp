// SPDX-License-Identifier: GPL-3.0-or-later
// Heap vectors and matrices, and the floating-point fault checks the numeric
// code relies on.
#include "numeric/arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "numeric/fp_error.h"
#include "numeric/fp_test_support.h"

namespace {

// Row i starts i * cols elements past row 0.
void expect_row_layout(Matrix m, int rows, int cols) {
    for (int i = 0; i < rows; ++i) {
        // The cast comes before the multiplication, so the product is formed in the
        // pointer-difference type rather than in int.
        EXPECT_EQ(m[i] - m[0], static_cast<std::ptrdiff_t>(i) * cols) << "row " << i;
    }
}

// Only the first min(from, to) elements have a defined value after a resize: 4 when growing 4 to
// 8, 2 when shrinking 4 to 2, none for a new size of 0, where the result must still be a non-null
// block.
TEST(VectorTest, ResizeKeepsTheLeadingElements) {
    struct Case {
        const char* name;
        int from;
        int to;
    };
    const Case cases[] = {{"grow_4_to_8", 4, 8}, {"shrink_4_to_2", 4, 2}, {"to_zero", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector v = vector_new(c.from);
        for (int i = 0; i < c.from; ++i) {
            v[i] = 10.0 + i;
        }
        // A resize may move the block, so the old pointer is overwritten with the result. The
        // owner is made only afterwards, from the final pointer, so the block is freed once even
        // if the assertion below ends the test.
        v = vector_resize(v, c.to);
        OwnedVector owned(v);
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < std::min(c.from, c.to); ++i) {
            EXPECT_EQ(v[i], 10.0 + i) << "element " << i;
        }
        // The new elements are writable (checked by the sanitizer build).
        for (int i = c.from; i < c.to; ++i) {
            v[i] = -1.0;
        }
    }
}

// A count of zero is a valid request and not a failure, so callers need no special case for an
// empty system.
TEST(VectorTest, ZeroCountsGiveUsableBlocks) {
    OwnedVector v(vector_new(0));
    EXPECT_NE(v.get(), nullptr);
    OwnedVector r(vector_resize(nullptr, 0));
    EXPECT_NE(r.get(), nullptr);
    OwnedMatrix m(matrix_new(0, 0));
    ASSERT_NE(m.get(), nullptr);
    // Even with no rows the table has a readable entry 0, which matters because code here reaches
    // the whole block through m[0].
    EXPECT_NE(m[0], nullptr);
}

// Bit patterns that an arithmetic copy could change: a NaN payload and -0.0.
TEST(VectorTest, CopyAndDupKeepBitPatterns) {
    // The first pattern is a NaN with its quiet bit clear, which arithmetic would typically set;
    // the last is the ordinary number 1.5.
    const std::uint64_t bits[3] = {0x7ff0000000000001u, 0x8000000000000000u, 0x3ff8000000000000u};
    double from[3];
    std::memcpy(from, bits, sizeof from);

    double to[3] = {0.0, 0.0, 0.0};
    vector_copy(3, from, to);
    // Bytes are compared because == would mislead both ways: a NaN differs from itself, and -0.0
    // equals 0.0.
    EXPECT_EQ(std::memcmp(to, bits, sizeof bits), 0);

    OwnedVector dup(vector_dup(3, from));
    EXPECT_EQ(std::memcmp(dup.get(), bits, sizeof bits), 0);
}

// The count is signed, and zero or less means nothing to copy. Converted to an unsigned size, -1
// would become an enormous length, so the negative counts check that this does not happen.
TEST(VectorTest, CopyOfNoElementsChangesNothing) {
    const double from[2] = {1.0, 2.0};
    for (int n : {0, -1, INT_MIN}) {
        SCOPED_TRACE(n);
        double to[2] = {7.0, 8.0};
        vector_copy(n, from, to);
        EXPECT_EQ(to[0], 7.0);
        EXPECT_EQ(to[1], 8.0);
    }
}

// Resizing a null matrix acts as a fresh allocation, so both results must show the same contiguous
// rows.
TEST(MatrixTest, NewAndResizeFromNullHaveTheRowLayout) {
    OwnedMatrix made(matrix_new(3, 4));
    expect_row_layout(made.get(), 3, 4);
    OwnedMatrix resized(matrix_resize(nullptr, 3, 4));
    expect_row_layout(resized.get(), 3, 4);
    // Every element of the block is writable (checked by the sanitizer build).
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            made[i][j] = resized[i][j] = i * 4 + j;
        }
    }
}

// A resize keeps elements by flat position, not by row and column. Going from 2x3 to 3x2, the
// value 103 at flat index 3 moves from m[1][0] to m[1][1], so a caller that needs the old (row,
// column) places must rearrange them itself.
TEST(MatrixTest, ResizeKeepsTheBlockAsAFlatSequence) {
    struct Case {
        const char* name;
        int rows;
        int cols;
        int new_rows;
        int new_cols;
    };
    const Case cases[] = {
        {"2x3_to_3x2", 2, 3, 3, 2},
        {"2x2_to_3x4", 2, 2, 3, 4},
        {"4x4_to_2x3", 4, 4, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = matrix_new(c.rows, c.cols);
        for (int k = 0; k < c.rows * c.cols; ++k) {
            // Running past the end of row 0 is deliberate: the rows lie back to back, so m[0]
            // addresses the whole block.
            m[0][k] = 100.0 + k;
        }
        m = matrix_resize(m, c.new_rows, c.new_cols);
        OwnedMatrix owned(m);
        expect_row_layout(m, c.new_rows, c.new_cols);
        // The smaller block sets the limit: 6 of 6 for 2x3 to 3x2, 4 of 12 for 2x2 to 3x4, 6 of 16
        // for 4x4 to 2x3.
        const int kept = std::min(c.rows * c.cols, c.new_rows * c.new_cols);
        for (int k = 0; k < kept; ++k) {
            EXPECT_EQ(m[k / c.new_cols][k % c.new_cols], 100.0 + k) << "flat element " << k;
        }
        // Writing the last element touches the far end of the new block; for 3x4 that is flat
        // index 11, well past the 4 values carried over.
        m[c.new_rows - 1][c.new_cols - 1] = 0.0;
    }
}

// Sizes that no heap can satisfy: a negative count, or a byte count beyond
// size_t (INT_MAX^2 doubles is about 3.7e19 bytes).
TEST(AllocationTest, ImpossibleSizesThrowBadAlloc) {
    EXPECT_THROW(vector_new(-1), std::bad_alloc);
    EXPECT_THROW(vector_new(INT_MIN), std::bad_alloc);
    EXPECT_THROW(matrix_new(-1, 2), std::bad_alloc);
    EXPECT_THROW(matrix_new(2, -1), std::bad_alloc);
    EXPECT_THROW(matrix_new(INT_MAX, INT_MAX), std::bad_alloc);
    EXPECT_THROW(matrix_resize(nullptr, INT_MAX, INT_MAX), std::bad_alloc);
}

TEST(AllocationTest, FailedResizeLeavesTheOriginalIntact) {
    OwnedVector v(vector_new(3));
    for (int i = 0; i < 3; ++i) {
        v[i] = 1.5 * i;
    }
    // The block is lent with get(), not released: a resize that throws leaves it allocated, so v
    // must go on owning it.
    EXPECT_THROW(vector_resize(v.get(), -1), std::bad_alloc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i], 1.5 * i);
    }

    OwnedMatrix m(matrix_new(2, 3));
    for (int k = 0; k < 6; ++k) {
        m[0][k] = 2.5 * k;
    }
    // The row pointers are saved as well as the values, since a resize that rebuilt the row table
    // before failing could keep the data and still break m[1].
    double* const rows_before[2] = {m[0], m[1]};
    for (const auto& [rows, cols] :
         {std::pair{INT_MAX, INT_MAX}, std::pair{-1, 3}, std::pair{2, -1}}) {
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
        EXPECT_THROW(matrix_resize(m.get(), rows, cols), std::bad_alloc);
        EXPECT_EQ(m[0], rows_before[0]);
        EXPECT_EQ(m[1], rows_before[1]);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(m[0][k], 2.5 * k);
        }
    }
}


// Floating-point flags are sticky state of the thread and outlive a test, so they are cleared on
// both sides: no test inherits a fault or passes one on.
class FpErrorTest : public ::testing::Test {
protected:
    void SetUp() override { clear_fp_errors(); }
    void TearDown() override { clear_fp_errors(); }
};

// Underflow and inexact are left out, since ordinary rounding raises inexact all the time.
constexpr int kFaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// When several flags are set, one kind is reported, in the order of the test's name: invalid with
// overflow gives InvalidOperation, and all three give DivisionByZero.
TEST_F(FpErrorTest, DivisionByZeroThenInvalidThenOverflow) {
    using Kind = FloatingPointError::Kind;
    struct Case {
        const char* name;
        int raised;
        Kind expected;
    };
    const Case cases[] = {
        {"division_by_zero", FE_DIVBYZERO, Kind::DivisionByZero},
        {"invalid", FE_INVALID, Kind::InvalidOperation},
        {"overflow", FE_OVERFLOW, Kind::Overflow},
        {"division_and_invalid", FE_DIVBYZERO | FE_INVALID, Kind::DivisionByZero},
        {"division_and_overflow", FE_DIVBYZERO | FE_OVERFLOW, Kind::DivisionByZero},
        {"invalid_and_overflow", FE_INVALID | FE_OVERFLOW, Kind::InvalidOperation},
        {"all_three", kFaultFlags, Kind::DivisionByZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_fp_errors();
        std::feraiseexcept(c.raised);
        EXPECT_EQ(fp_error_kind(check_fp_errors), c.expected);
        // The throwing check clears all three flags, including those it did not report, so one
        // fault is not reported again by the next check.
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
        EXPECT_NO_THROW(check_fp_errors());
    }
}

TEST_F(FpErrorTest, MessagesNameTheFault) {
    using Kind = FloatingPointError::Kind;
    EXPECT_STREQ(FloatingPointError(Kind::InvalidOperation).what(), "不正な浮動小数点数演算命令");
    EXPECT_STREQ(FloatingPointError(Kind::DivisionByZero).what(), "0 による浮動小数点数除算");
    EXPECT_STREQ(FloatingPointError(Kind::Overflow).what(), "浮動小数点数のオーバーフロー");
}

// Real arithmetic, not raised flags: the faults are detected without traps.
TEST_F(FpErrorTest, ArithmeticFaultsAreFoundAtTheCheck) {
    // The operands are volatile so that the divisions and the product run at run time and set the
    // flags, instead of being folded by the compiler.
    volatile double zero = 0.0;
    volatile double big = std::numeric_limits<double>::max();
    volatile double r = 1.0 / zero;
    EXPECT_TRUE(std::isinf(r));
    EXPECT_EQ(fp_error_kind(check_fp_errors), FloatingPointError::Kind::DivisionByZero);
    // This relies on the check above having cleared the division flag, which would otherwise take
    // precedence. Zero over zero raises invalid, not division by zero.
    r = zero / zero;
    EXPECT_EQ(fp_error_kind(check_fp_errors), FloatingPointError::Kind::InvalidOperation);
    r = big * 2.0;
    EXPECT_EQ(fp_error_kind(check_fp_errors), FloatingPointError::Kind::Overflow);
}

TEST_F(FpErrorTest, UnderflowAndInexactAreNotFaults) {
    std::feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
    EXPECT_NO_THROW(check_fp_errors());
    clear_fp_errors();
    // Clearing touches only the fault flags, so the two raised above are still set after both the
    // check and the clear.
    EXPECT_EQ(std::fetestexcept(FE_UNDERFLOW | FE_INEXACT), FE_UNDERFLOW | FE_INEXACT);
}

TEST_F(FpErrorTest, TruncateToIntRoundsTowardZeroWithinIntRange) {
    struct Case {
        const char* name;
        double v;
        std::optional<int> expected;  // nothing: throws InvalidOperation
    };
    // The accepted range is open, from INT_MIN - 1 to INT_MAX + 1, because truncation comes first:
    // 2147483647.9 exceeds INT_MAX yet gives INT_MAX, while 2147483648.0 throws. NaN compares
    // false with either bound, so it has a row of its own.
    const Case cases[] = {
        {"just_below_int_max_plus_one", 2147483647.9, INT_MAX},
        {"just_above_int_min_minus_one", -2147483648.9, INT_MIN},
        {"int_max_plus_one", 2147483648.0, std::nullopt},
        {"int_min_minus_one", -2147483649.0, std::nullopt},
        {"nan", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"negative_fraction", -0.5, 0},
        {"positive", 7.99, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            EXPECT_EQ(truncate_to_int(c.v), *c.expected);
        } else {
            EXPECT_EQ(fp_error_kind([&] { truncate_to_int(c.v); }),
                      FloatingPointError::Kind::InvalidOperation);
        }
        // Neither outcome leaves a flag for a later check to trip over.
        EXPECT_NO_THROW(check_fp_errors());
    }
}

// The pivot record and the drawn positions have storage of their own; the
// points start at (0, 0).
TEST(ArraysTest, IntAndPointStorage) {
    OwnedIntVector index(int_vector_new(5));
    for (int i = 0; i < 5; ++i) index[i] = 4 - i;
    EXPECT_EQ(index[4], 0);
    OwnedPointVector points(point_vector_new(3));
    for (int i = 0; i < 3; ++i) {
        // The points are read before anything is written to them, so the zeros must come from the
        // allocation itself.
        EXPECT_EQ(points[i].x, 0.0);
        EXPECT_EQ(points[i].y, 0.0);
    }
    EXPECT_THROW(int_vector_new(-1), std::bad_alloc);
    EXPECT_THROW(point_vector_new(INT_MIN), std::bad_alloc);
}

// The test hook refuses allocations after a count, so staged replacements can
// be tested; take_over hands a staged array to its field.
TEST(ArraysTest, RefusedAllocationsAndTakeOver) {
    Vector field = vector_new(2);
    field[0] = 1.0;
    // One more allocation is allowed: staged uses it up, and both the matrix and the resize after
    // it are refused.
    fail_allocations_after(1);
    OwnedVector staged(vector_new(4));
    EXPECT_THROW(matrix_new(2, 2), std::bad_alloc);
    EXPECT_THROW(vector_resize(field, 8), std::bad_alloc);
    EXPECT_EQ(field[0], 1.0);
    // A negative count switches the refusal off; left on, it would also fail the matrix below.
    fail_allocations_after(-1);
    OwnedMatrix m(matrix_new(2, 2));
    staged[0] = 7.0;
    // The block changes hands without a copy. The staged owner ends up null, so it cannot free
    // what field now holds, and field, a raw pointer, has to be freed by hand.
    take_over(field, staged);
    EXPECT_EQ(staged.get(), nullptr);
    EXPECT_EQ(field[0], 7.0);
    vector_free(field);
}

}  // namespace
