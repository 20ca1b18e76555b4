#pragma once

class ObjectWithParamArray;

/** What a control may offer as link targets for its parameter; nothing sets it yet. */
struct ParamLinkableComponent
{
    ObjectWithParamArray* linkSource = nullptr;
};
