// The script class jsb.WebView (module `webview`).
#pragma once

#include "jswrapper/SeApi.h"

extern se::Object* __jsb_pellum2d_WebView_proto;
extern se::Class* __jsb_pellum2d_WebView_class;

bool js_register_webview_WebView(se::Object* obj);
bool register_all_webview(se::Object* obj);
