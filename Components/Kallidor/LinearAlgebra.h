#pragma once

#include <vector>

// Row-major dense matrices in std::vector<double>, element (i, j) of an r x c matrix at i * c + j.

// Singular value decomposition a = U diag(w) V^T of an m x n matrix by the Golub-Reinsch method.
// a is replaced by U (m x n), w receives the n singular values (non-negative, not sorted) and v the
// n x n matrix V. A value that has not converged after 31 QR sweeps keeps its current estimate.
void SingularValueDecomposition(std::vector<double>& a, int m, int n, std::vector<double>& w, std::vector<double>& v);

// Eigen decomposition of the symmetric n x n matrix s by cyclic threshold Jacobi rotations.
// s is destroyed; values receives the eigenvalues sorted by decreasing magnitude and vectors
// (n x n) the matching eigenvectors as rows.
void SymmetricEigen(std::vector<double>& s, int n, std::vector<double>& values, std::vector<double>& vectors);
