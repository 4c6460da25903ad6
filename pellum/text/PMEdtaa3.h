// Stefan Gustavson's anti-aliased Euclidean distance transform (EDTAA3): distances to the edge of
// a coverage image, with the edge placed inside partly covered pixels from the local gradient.
#pragma once

#include <cstdint>

namespace pellum2d {

// Normalised gradient of the edge pixels (coverage strictly between 0 and 1) away from the image
// border; other pixels keep what gx and gy held.
void computegradient(const double* img, int w, int h, double* gx, double* gy);
// Distance from the pixel centre to the edge in a pixel of coverage a with gradient (gx, gy).
double edgedf(double gx, double gy, double a);
// Distance from pixel c's neighbour, which points (xi, yi) away from the edge pixel that c points
// to with (xc, yc).
double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc,
               int xi, int yi);
// Distance of every pixel to the nearest covered area (0 inside), with the offsets to the
// nearest edge pixel in distx and disty.
void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, int16_t* distx, int16_t* disty,
            double* dist);

} // namespace pellum2d
