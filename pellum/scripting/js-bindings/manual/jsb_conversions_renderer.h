// Conversions between script values and the renderer's materials: effect assets (techniques and
// passes with their states and typed properties), properties set on an effect at run time, and
// the program library's shader templates. They follow the rules of jsb_conversions.h: false on a
// value of the wrong shape, with a precondition report, and never a throw.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/PMVector.h"
#include "jswrapper/SeApi.h"
#include "renderer/renderer/PMRenderer.h"

bool seval_to_EffectAsset(const se::Value& v, pellum2d::Vector<pellum2d::renderer::Technique*>* out);
bool seval_to_EffectTechnique(const se::Value& v, pellum2d::renderer::Technique** out);
bool pmvaluevector_to_EffectPass(const se::Object* passes, pellum2d::Vector<pellum2d::renderer::Pass*>* out);
bool seval_to_EffectProperty(const se::Value& v,
                             std::unordered_map<size_t, pellum2d::renderer::Technique::Parameter>* out);
bool seval_to_TechniqueParameter(const se::Value& v, pellum2d::renderer::Technique::Parameter* out);
// Converts v for every selected pass (all for passIdx -1) that has the property, by the type the
// pass already has; with directly, vectors, matrices and colours share the script typed array.
bool seval_to_Effect_setProperty(std::string& name, const se::Value& v, pellum2d::renderer::EffectBase* effect,
                                 int passIdx, bool directly);
bool seval_to_ProgramLib_Template(const se::Value& v, pellum2d::renderer::ProgramLib::Template* out);
bool seval_to_std_vector_ProgramLib_Template(const se::Value& v,
                                             std::vector<pellum2d::renderer::ProgramLib::Template>* out);
