// The enumerations of the skeleton data; values are those of the skeleton files.
#pragma once

namespace spine {

enum TransformMode : int {
    TransformMode_Normal = 0,
    TransformMode_OnlyTranslation,
    TransformMode_NoRotationOrReflection,
    TransformMode_NoScale,
    TransformMode_NoScaleOrReflection
};

enum BlendMode : int { BlendMode_Normal = 0, BlendMode_Additive, BlendMode_Multiply, BlendMode_Screen };

enum PositionMode : int { PositionMode_Fixed = 0, PositionMode_Percent };

enum SpacingMode : int { SpacingMode_Length = 0, SpacingMode_Fixed, SpacingMode_Percent };

enum RotateMode : int { RotateMode_Tangent = 0, RotateMode_Chain, RotateMode_ChainScale };

} // namespace spine
