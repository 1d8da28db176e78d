// The RAW development options as the image model reads them. The RAW development window implements this
// interface and installs itself; until one is installed, readers get the state of every fresh start: the
// defaults the window's reset applies, which are the bodies below. Readers never keep the pointer.
#pragma once

class IRawDevelopmentOptions {
  public:
    virtual ~IRawDevelopmentOptions() = default;

    // The installed options, or the fresh-start defaults when none is installed. Never null.
    static const IRawDevelopmentOptions* current();
    // Installs the options (null: back to the defaults; not owned) and returns the one installed before.
    static const IRawDevelopmentOptions* install(const IRawDevelopmentOptions* options);

    // Motif 1..9, 0 none.
    virtual int imageType() const { return 0; }

    // Scaling: share of the pixel count in percent 10..400; resampling filter row 0..5 (box, bilinear,
    // B-spline, bicubic, Catmull-Rom, Lanczos-3).
    virtual double scalingPercent() const { return 100.0; }
    virtual int scalingMethod() const { return 4; }

    // Colour space: list row 0..15; row 0 (sRGB) converts nothing.
    virtual bool colourSpaceActive() const { return false; }
    virtual int colourSpace() const { return 1; }

    // White balance: temperature in kelvin, -1 automatic.
    virtual bool whiteBalanceActive() const { return false; }
    virtual float colourTemperature() const { return -1.0f; }

    // Denoising: quality 0 normal, 1 high, 2 ultra; sharpness the slider's relative value (25 on 1..100).
    virtual bool denoiseActive() const { return false; }
    virtual int denoiseQuality() const { return 0; }
    virtual float denoiseSharpness() const { return 24.0f / 99.0f; }
    virtual bool denoiseDarkImages() const { return true; }
    virtual bool correctHotPixels() const { return false; }

    // Exposure optimisation.
    virtual bool exposureOptimisationActive() const { return false; }
    virtual bool optimiseExposure() const { return true; }
    virtual bool optimiseDarkColours() const { return false; }

    // Alignment.
    virtual bool alignmentActive() const { return false; }
    virtual bool correctShift() const { return false; }
    virtual bool correctRotation() const { return false; }
    virtual bool correctZoom() const { return false; }
    virtual bool correctMotion() const { return false; }
    virtual bool correctMicroDetails() const { return false; }
    virtual int alignQuality() const { return 1; }
    virtual float searchRadius() const { return 0.5f; }
    virtual float alignAccuracy() const { return 49.0f / 99.0f; }
    virtual bool useGeneticAlgorithm() const { return false; }
    virtual bool autoCrop() const { return false; }
    virtual int alignInterpolation() const { return 0; }

    // De-ghosting.
    virtual bool deghostActive() const { return false; }
    virtual bool useLocalMTB() const { return true; }
    virtual float deghostStrength() const { return 49.0f / 99.0f; }

    // "Fenster immer anzeigen" starts unchecked at every start.
    virtual bool alwaysShow() const { return false; }
};
