// The script class jsb.VideoPlayer (module `video`).
#pragma once

#include "jswrapper/SeApi.h"

extern se::Object* __jsb_pellum2d_VideoPlayer_proto;
extern se::Class* __jsb_pellum2d_VideoPlayer_class;

bool js_register_video_VideoPlayer(se::Object* obj);
bool register_all_video(se::Object* obj);
