// The weights of the non-local-means kernels, shared by their CPU road and the tables the device road hands
// to their twins.
#pragma once

// Entries [first, end) of the distance weights of width h: entry i = exp(-(i / 65535)^2 / h^2), as work table
// A holds them during a run.
void MP_FillHDDistanceWeights(float h, int first, int end, float* out);
// The patch weight exp(-(kx^2 + ky^2)) of offset (kx, ky).
float MP_HDPatchWeight(int kx, int ky);
