#include "Components/Kallidor/LinearAlgebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(LinearAlgebra, SingularValueDecompositionRebuildsTheMatrix)
{
    // Property: U diag(w) V^T gives back the matrix, w >= 0 and V is orthogonal, for tall, wide,
    // square and rank-deficient matrices.
    struct Case { const char* name; int m, n; bool rankOne; } cases[] = {
        {"tall 7 x 3", 7, 3, false}, {"wide 3 x 6", 3, 6, false}, {"square 5 x 5", 5, 5, false},
        {"rank one 6 x 4", 6, 4, true}, {"one column", 4, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> a(static_cast<size_t>(c.m) * c.n);
        for (int i = 0; i < c.m; ++i)
            for (int j = 0; j < c.n; ++j)
                a[static_cast<size_t>(i) * c.n + j] =
                    c.rankOne ? (i + 1.0) * (j - 1.5) : std::sin(1.0 + i * 1.7 + j * 0.9) * 10.0 + (i == j ? 3.0 : 0.0);
        std::vector<double> u = a, w, v;
        SingularValueDecomposition(u, c.m, c.n, w, v);
        for (int i = 0; i < c.m; ++i)
            for (int j = 0; j < c.n; ++j)
            {
                double sum = 0;
                for (int k = 0; k < c.n; ++k)
                    sum += u[static_cast<size_t>(i) * c.n + k] * w[static_cast<size_t>(k)] * v[static_cast<size_t>(j) * c.n + k];
                EXPECT_NEAR(sum, a[static_cast<size_t>(i) * c.n + j], 1e-9) << i << "," << j;
            }
        for (double s : w)
            EXPECT_GE(s, 0.0);
        for (int j = 0; j < c.n; ++j)
            for (int k = 0; k < c.n; ++k)
            {
                double dot = 0;
                for (int i = 0; i < c.n; ++i)
                    dot += v[static_cast<size_t>(i) * c.n + j] * v[static_cast<size_t>(i) * c.n + k];
                EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-9);
            }
    }
}

TEST(LinearAlgebra, JacobiEigenvectorsSortedByMagnitude)
{
    // Property: every row of the eigenvector matrix satisfies S q = mu q, the values come in order
    // of decreasing magnitude (a negative one included), and a diagonal matrix needs no rotation.
    const int n = 4;
    const std::vector<double> s0 = {4, 1, -2, 0.5, 1, -6, 0, 1, -2, 0, 3, 2, 0.5, 1, 2, 1};
    std::vector<double> s = s0, values, vectors;
    SymmetricEigen(s, n, values, vectors);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
        {
            EXPECT_GE(std::fabs(values[static_cast<size_t>(i - 1)]), std::fabs(values[static_cast<size_t>(i)]));
        }
        for (int r = 0; r < n; ++r)
        {
            double sq = 0;
            for (int k = 0; k < n; ++k)
                sq += s0[static_cast<size_t>(r) * n + k] * vectors[static_cast<size_t>(i) * n + k];
            EXPECT_NEAR(sq, values[static_cast<size_t>(i)] * vectors[static_cast<size_t>(i) * n + r], 1e-9);
        }
    }
    std::vector<double> diagonal = {1, 0, 0, -3}, dv, de;
    SymmetricEigen(diagonal, 2, dv, de);
    EXPECT_EQ(dv, (std::vector<double>{-3, 1}));
    EXPECT_EQ(de, (std::vector<double>{0, 1, 1, 0}));
}
