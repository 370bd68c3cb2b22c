/*
 * isOk and getText both go through the virtual getCode, so an override such as FsRespondence's
 * changes the two together.
 */
#include "protocol/codec/RespondenceParser.h"

int RespondenceParser::getCode()
{
    return message.getByte (message.getPlaceholderIndex (0));
}

bool RespondenceParser::isOk()
{
    return getCode() == 0;
}

std::string RespondenceParser::getText()
{
    const auto found = codeTexts.find (getCode());
    return found != codeTexts.end() ? found->second : std::string ("Unknown response code!");
}
