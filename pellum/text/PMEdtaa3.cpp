// EDTAA3: the gradient, the sub-pixel edge distance and the eight-neighbour sweeps.
#include "text/PMEdtaa3.h"

#include <cmath>

namespace pellum2d {

namespace {

constexpr double kSqrt2 = 1.4142136;
constexpr double kFar = 1000000.0;
constexpr double kEpsilon = 1e-3;

} // namespace

void computegradient(const double* img, int w, int h, double* gx, double* gy)
{
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (img[k] > 0.0 && img[k] < 1.0) {
                const double x = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] +
                                 kSqrt2 * img[k + 1] + img[k + w + 1];
                const double y = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] +
                                 kSqrt2 * img[k + w] + img[k + w + 1];
                double length = x * x + y * y;
                if (length > 0.0) {
                    length = std::sqrt(length);
                    gx[k] = x / length;
                    gy[k] = y / length;
                } else {
                    gx[k] = x;
                    gy[k] = y;
                }
            }
        }
    }
}

double edgedf(double gx, double gy, double a)
{
    if (gx == 0 || gy == 0) {
        // Axis-aligned edge (or no gradient at all): the linear estimate is exact (or a fair guess).
        return 0.5 - a;
    }
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0) {
        gx /= length;
        gy /= length;
    }
    // Symmetric in sign and transposition: fold into the first octant, gx >= gy >= 0.
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        const double t = gx;
        gx = gy;
        gy = t;
    }
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc,
               int xi, int yi)
{
    const int closest = c - xc - yc * w;
    double a = img[closest];
    if (a > 1.0) a = 1.0;
    if (a < 0.0) a = 0.0;
    if (a == 0.0) {
        return kFar;
    }
    const double dx = xi;
    const double dy = yi;
    const double di = std::sqrt(dx * dx + dy * dy);
    // On the edge itself only the local gradient says where the edge runs; further away the
    // direction to the edge pixel is the better estimate.
    const double df = di == 0 ? edgedf(gximg[closest], gyimg[closest], a) : edgedf(dx, dy, a);
    return di + df;
}

void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, int16_t* distx, int16_t* disty,
            double* dist)
{
    const int offsetU = -w;
    const int offsetUR = -w + 1;
    const int offsetR = 1;
    const int offsetRD = w + 1;
    const int offsetD = w;
    const int offsetDL = w - 1;
    const int offsetL = -1;
    const int offsetLU = -w - 1;

    const int n = w * h;
    for (int i = 0; i < n; ++i) {
        distx[i] = 0;
        disty[i] = 0;
        if (img[i] <= 0.0) {
            dist[i] = kFar;
        } else if (img[i] < 1.0) {
            dist[i] = edgedf(gx[i], gy[i], img[i]);
        } else {
            dist[i] = 0.0;
        }
    }
    if (w < 2 || h < 2) {
        return;
    }

    bool changed;
    double olddist;
    int i;
    // Takes the neighbour at offset as pointing the way to the edge when that is nearer by more
    // than the tolerance; (dx, dy) is this pixel's step from the neighbour.
    auto tryNeighbour = [&](int offset, int dx, int dy) {
        const int c = i + offset;
        const int cdistx = distx[c];
        const int cdisty = disty[c];
        const int newdistx = cdistx + dx;
        const int newdisty = cdisty + dy;
        const double newdist = distaa3(img, gx, gy, w, c, cdistx, cdisty, newdistx, newdisty);
        if (newdist < olddist - kEpsilon) {
            distx[i] = static_cast<int16_t>(newdistx);
            disty[i] = static_cast<int16_t>(newdisty);
            dist[i] = newdist;
            olddist = newdist;
            changed = true;
        }
    };

    do {
        changed = false;

        // Downward: every row but the first, from above and from the left, then from the right.
        for (int y = 1; y < h; ++y) {
            i = y * w;
            olddist = dist[i];
            if (olddist > 0) {
                tryNeighbour(offsetU, 0, 1);
                tryNeighbour(offsetUR, -1, 1);
            }
            ++i;
            for (int x = 1; x < w - 1; ++x, ++i) {
                olddist = dist[i];
                if (olddist <= 0) continue;
                tryNeighbour(offsetL, 1, 0);
                tryNeighbour(offsetLU, 1, 1);
                tryNeighbour(offsetU, 0, 1);
                tryNeighbour(offsetUR, -1, 1);
            }
            olddist = dist[i];
            if (olddist > 0) {
                tryNeighbour(offsetL, 1, 0);
                tryNeighbour(offsetLU, 1, 1);
                tryNeighbour(offsetU, 0, 1);
            }
            i = y * w + w - 2;
            for (int x = w - 2; x >= 0; --x, --i) {
                olddist = dist[i];
                if (olddist <= 0) continue;
                tryNeighbour(offsetR, -1, 0);
            }
        }

        // Upward: every row but the last, from below and from the right, then from the left.
        for (int y = h - 2; y >= 0; --y) {
            i = y * w + w - 1;
            olddist = dist[i];
            if (olddist > 0) {
                tryNeighbour(offsetD, 0, -1);
                tryNeighbour(offsetDL, 1, -1);
            }
            --i;
            for (int x = w - 2; x > 0; --x, --i) {
                olddist = dist[i];
                if (olddist <= 0) continue;
                tryNeighbour(offsetR, -1, 0);
                tryNeighbour(offsetRD, -1, -1);
                tryNeighbour(offsetD, 0, -1);
                tryNeighbour(offsetDL, 1, -1);
            }
            olddist = dist[i];
            if (olddist > 0) {
                tryNeighbour(offsetR, -1, 0);
                tryNeighbour(offsetRD, -1, -1);
                tryNeighbour(offsetD, 0, -1);
            }
            i = y * w + 1;
            for (int x = 1; x < w; ++x, ++i) {
                olddist = dist[i];
                if (olddist <= 0) continue;
                tryNeighbour(offsetL, 1, 0);
            }
        }
    } while (changed);
}

} // namespace pellum2d
