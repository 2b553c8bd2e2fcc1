/*
 * Two dense matrix decompositions that overwrite their input. The singular value routine reduces a
 * to a bidiagonal matrix, with its diagonal in w and superdiagonal in rv1, while a keeps the
 * reflection vectors. It then builds V and U from those vectors and shrinks rv1 with QR sweeps,
 * applying each rotation to the matching columns of U or V. The eigenvalue routine zeroes
 * off-diagonal pairs one by one, turns the rows of vectors along with them, and sorts last. Each
 * stage consumes what the one before it left, so their order is fixed.
 */
#include "Components/Kallidor/LinearAlgebra.h"

#include <algorithm>
#include <cmath>

namespace
{
// hypot does not overflow on the squares: sides 3e200 and 4e200 give 5e200, where a * a would
// already be infinite.
double Pythag(double a, double b)
{
    return std::hypot(a, b);
}

// Zero counts as positive, so the result keeps its magnitude even when the pivot it takes the sign
// from is 0.
double WithSign(double magnitude, double sign)
{
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

constexpr int kMaxSweeps = 31;
} // namespace

void SingularValueDecomposition(std::vector<double>& a, int m, int n, std::vector<double>& w, std::vector<double>& v)
{
    // The index is widened before the multiplication, so i * n cannot overflow an int.
    auto A = [&](int i, int j) -> double& { return a[static_cast<size_t>(i) * n + j]; };
    auto V = [&](int i, int j) -> double& { return v[static_cast<size_t>(i) * n + j]; };
    w.assign(static_cast<size_t>(n), 0.0);
    v.assign(static_cast<size_t>(n) * n, 0.0);
    if (m <= 0 || n <= 0)
        return;
    std::vector<double> rv1(static_cast<size_t>(n), 0.0);
    double g = 0.0, scale = 0.0, anorm = 0.0;
    int l = 0;

    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i)
    {
        l = i + 1;
        // The row step of the previous pass left scale and g; their product is the superdiagonal
        // element linking columns i - 1 and i. On the first pass both are 0, hence rv1[0] = 0.
        rv1[i] = scale * g;
        g = scale = 0.0;
        double s = 0.0;
        if (i < m)
        {
            // Dividing the column by its absolute sum keeps the squares below from overflowing or
            // underflowing. A sum of 0 means there is nothing to eliminate, and w[i] becomes 0.
            for (int k = i; k < m; ++k)
                scale += std::fabs(A(k, i));
            if (scale != 0.0)
            {
                for (int k = i; k < m; ++k)
                {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                double f = A(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits,
                // and h is negative, never 0. Column (3, 4): scale 7, s = 25/49, g = -5/7, h =
                // -40/49, and w[i] becomes 7 * -5/7 = -5.
                g = -WithSign(std::sqrt(s), f);
                const double h = f * g - s;
                A(i, i) = f - g;
                for (int j = l; j < n; ++j)
                {
                    s = 0.0;
                    for (int k = i; k < m; ++k)
                        s += A(k, i) * A(k, j);
                    f = s / h;
                    for (int k = i; k < m; ++k)
                        A(k, j) += f * A(k, i);
                }
                for (int k = i; k < m; ++k)
                    A(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        // The same reflection for the part of row i right of the superdiagonal. The last column
        // has nothing to its right, and rows from m on do not exist.
        if (i < m && i != n - 1)
        {
            for (int k = l; k < n; ++k)
                scale += std::fabs(A(i, k));
            if (scale != 0.0)
            {
                for (int k = l; k < n; ++k)
                {
                    A(i, k) /= scale;
                    s += A(i, k) * A(i, k);
                }
                const double f = A(i, l);
                g = -WithSign(std::sqrt(s), f);
                const double h = f * g - s;
                A(i, l) = f - g;
                // rv1 from l on serves as scratch space here. Each of these elements gets its real
                // value at the top of its own pass, before anorm reads it.
                for (int k = l; k < n; ++k)
                    rv1[k] = A(i, k) / h;
                for (int j = l; j < m; ++j)
                {
                    s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += A(j, k) * A(i, k);
                    for (int k = l; k < n; ++k)
                        A(j, k) += s * rv1[k];
                }
                for (int k = l; k < n; ++k)
                    A(i, k) *= scale;
            }
        }
        // Column i of the bidiagonal matrix holds just w[i] and rv1[i], so this maximum is its
        // largest absolute column sum.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i)
    {
        // l and g still describe row i + 1 here, that is l = i + 1 and g = rv1[i + 1]; they are
        // updated at the end of the pass. The first pass has no reflection to apply and skips
        // this.
        if (i < n - 1)
        {
            // g is 0 when row i had no reflection. This also covers every i >= m in a wide matrix,
            // where A(i, j) would lie outside a.
            if (g != 0.0)
            {
                // Double division avoids a possible underflow.
                for (int j = l; j < n; ++j)
                    V(j, i) = (A(i, j) / A(i, l)) / g;
                for (int j = l; j < n; ++j)
                {
                    double s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += A(i, k) * V(k, j);
                    for (int k = l; k < n; ++k)
                        V(k, j) += s * V(k, i);
                }
            }
            // Column i only held the reflection vector while it was applied to the later columns;
            // now row and column i become those of the identity.
            for (int j = l; j < n; ++j)
                V(i, j) = V(j, i) = 0.0;
        }
        V(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n) - 1; i >= 0; --i)
    {
        // Works backwards from the last reflection, so that each one touches only the columns
        // already built. Clearing row i right of the diagonal destroys the row reflections, which
        // is why V had to be finished first.
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j)
            A(i, j) = 0.0;
        if (g != 0.0)
        {
            g = 1.0 / g;
            for (int j = l; j < n; ++j)
            {
                // The sum can start at l because A(i, j) has just been cleared.
                double s = 0.0;
                for (int k = l; k < m; ++k)
                    s += A(k, i) * A(k, j);
                const double f = (s / A(i, i)) * g;
                for (int k = i; k < m; ++k)
                    A(k, j) += f * A(k, i);
            }
            for (int j = i; j < m; ++j)
                A(j, i) *= g;
        }
        else
        {
            for (int j = i; j < m; ++j)
                A(j, i) = 0.0;
        }
        A(i, i) += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicitly shifted QR sweeps. An element is
    // negligible when adding it to the norm of the bidiagonal matrix leaves the norm unchanged.
    auto negligible = [anorm](double x) { return std::fabs(x) + anorm == anorm; };
    // Settles the singular values from the last to the first. Each pass looks for the block l to k
    // that has no negligible coupling inside it; once l reaches k, w[k] stands alone and is done.
    for (int k = n - 1; k >= 0; --k)
    {
        for (int sweep = 0;; ++sweep)
        {
            bool cancel = true;
            int nm = 0;
            for (l = k; l >= 0; --l)
            {
                nm = l - 1;
                // A negligible rv1[l] splits the matrix here with no further work. With anorm = 1,
                // 1e-17 is negligible and 1e-15 is not.
                if (negligible(rv1[l]))
                {
                    cancel = false;
                    break;
                }
                // rv1[0] is always 0, so nm >= 0 here.
                if (negligible(w[nm]))
                    break;
            }
            if (cancel)
            {
                // w[l - 1] is negligible but rv1[l] is not, so rotations of columns nm and i of U
                // push rv1[l] out along the row. Starting from c = 0 and s = 1 moves all of rv1[l]
                // into f and leaves 0 in its place. V is not involved.
                double c = 0.0, s = 1.0;
                for (int i = l; i <= k; ++i)
                {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (negligible(f))
                        break;
                    g = w[i];
                    double h = Pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j)
                    {
                        const double y = A(j, nm);
                        const double z = A(j, i);
                        A(j, nm) = y * c + z * s;
                        A(j, i) = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k)
            {
                // Flipping the sign of w[k] together with column k of V leaves the product U
                // diag(w) V^T unchanged.
                if (z < 0.0)
                {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        V(j, k) = -V(j, k);
                }
                break;
            }
            // Tested after the convergence check, so the result of the 31st sweep is still
            // examined before giving up.
            if (sweep == kMaxSweeps)
                break;
            // Takes the shift from the trailing 2 x 2 part of the block, which speeds up
            // convergence at k. h and y are divisors; the scan went past k only because rv1[k] and
            // w[k - 1] were not negligible.
            double x = w[l];
            nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = Pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + WithSign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Chases the unwanted element down the block: the first rotation of each step acts on
            // columns j and i of V, the second on the same columns of U.
            for (int j = l; j <= nm; ++j)
            {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = Pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj)
                {
                    x = V(jj, j);
                    z = V(jj, i);
                    V(jj, j) = x * c + z * s;
                    V(jj, i) = z * c - x * s;
                }
                z = Pythag(f, h);
                w[j] = z;
                // With z = 0 any angle will do, so c and s of the first rotation stay in use.
                if (z != 0.0)
                {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj)
                {
                    y = A(jj, j);
                    z = A(jj, i);
                    A(jj, j) = y * c + z * s;
                    A(jj, i) = z * c - y * s;
                }
            }
            // The loop stored a rotation length in rv1[l], which lies outside the block's
            // superdiagonal and must be 0 again for the next scan. f and x are the new last
            // superdiagonal and diagonal elements.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    // A value left negative by a sweep that did not converge is still reported as a magnitude.
    for (int k = 0; k < n; ++k)
    {
        if (w[k] < 0.0)
        {
            w[k] = -w[k];
            for (int j = 0; j < n; ++j)
                V(j, k) = -V(j, k);
        }
    }
}

void SymmetricEigen(std::vector<double>& s, int n, std::vector<double>& values, std::vector<double>& vectors)
{
    auto S = [&](int i, int j) -> double& { return s[static_cast<size_t>(i) * n + j]; };
    auto E = [&](int i, int j) -> double& { return vectors[static_cast<size_t>(i) * n + j]; };
    values.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
    vectors.assign(static_cast<size_t>(std::max(n, 0)) * std::max(n, 0), 0.0);
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        E(i, i) = 1.0;

    constexpr double kEps = 1e-15;
    // A threshold that cannot be met must not loop for ever: the values reached are kept.
    constexpr int kMaxSweepsPerThreshold = 100;
    double sumSquares = 0.0;
    for (int j = 1; j < n; ++j)
        for (int k = 0; k < j; ++k)
            sumSquares += S(j, k) * S(j, k);
    // Norm of all off-diagonal elements; the factor 2 counts both triangles, as only the lower one
    // was summed.
    const double off = std::sqrt(2.0 * sumSquares);
    const double limit = off * kEps / n;
    double threshold = off;

    // Rotates rows and columns j and k so that S(j, k) becomes 0. sn starts as the sine of the
    // double angle and is then halved. For [[2, 1], [1, 2]]: b = 1, e = 0, sn = -1, then -0.7071,
    // and the diagonal becomes 3 and 1.
    auto rotate = [&](int j, int k) {
        const double b = S(j, k);
        const double e = (S(j, j) - S(k, k)) / 2.0;
        double sn = -b / std::sqrt(e * e + b * b);
        // Together with the non-negative root below, this picks the smaller of the possible
        // angles, at most 45 degrees.
        if (e < 0.0)
            sn = -sn;
        sn = sn / std::sqrt(2.0 * (1.0 + std::sqrt(1.0 - sn * sn)));
        const double co = std::sqrt(1.0 - sn * sn);
        // Both old diagonal values are needed for both new ones, so they are saved before either
        // is written.
        const double sjj = S(j, j);
        const double skk = S(k, k);
        S(j, j) = sjj * co * co + skk * sn * sn - 2.0 * sn * co * b;
        S(k, k) = skk * co * co + sjj * sn * sn + 2.0 * sn * co * b;
        S(j, k) = S(k, j) = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (i != j && i != k)
            {
                const double x = S(i, j);
                const double y = S(i, k);
                S(i, j) = S(j, i) = co * x - sn * y;
                S(i, k) = S(k, i) = co * y + sn * x;
            }
            const double x = E(j, i);
            const double y = E(k, i);
            E(j, i) = co * x - sn * y;
            E(k, i) = co * y + sn * x;
        }
    };

    // False for a matrix that is already diagonal, including any 1 x 1. Inside, n is therefore at
    // least 2 and dividing by it does lower the threshold.
    if (off > limit)
    {
        do
        {
            threshold /= n;
            // A rotation can raise elements that an earlier one had zeroed, so the pairs are swept
            // again until none reaches the threshold.
            for (int sweep = 0; sweep < kMaxSweepsPerThreshold; ++sweep)
            {
                bool rotated = false;
                // Exact zeros are passed over because rotate would divide 0 by 0 when the two
                // diagonal elements are equal as well.
                for (int j = 0; j < n - 1; ++j)
                    for (int k = j + 1; k < n; ++k)
                        if (std::fabs(S(j, k)) >= threshold && S(j, k) != 0.0)
                        {
                            rotate(j, k);
                            rotated = true;
                        }
                if (!rotated)
                    break;
            }
        } while (threshold > limit);
    }

    for (int i = 0; i < n; ++i)
        values[i] = S(i, i);
    // Selection sort by decreasing magnitude; among equal magnitudes the earlier stays first.
    for (int i = 0; i < n - 1; ++i)
    {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (std::fabs(values[j]) > std::fabs(values[best]))
                best = j;
        // The eigenvector row moves with its value: 2, -5, 1 becomes -5, 2, 1.
        if (best != i)
        {
            std::swap(values[i], values[best]);
            for (int c = 0; c < n; ++c)
                std::swap(E(i, c), E(best, c));
        }
    }
}
