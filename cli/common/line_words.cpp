/*
 * Gives a parity as a translated word; "parity" tells translators which "even", "odd" or "none" is
 * meant.
 */
#include "cli/common/line_words.h"

#include "cli/common/text.h"

namespace cli {

QString parityWords(Parity parity)
{
    switch (parity) {
    case Parity::Even:
        return Text::tr("even", "parity");
    case Parity::Odd:
        return Text::tr("odd", "parity");
    case Parity::None:
        break;
    }
    return Text::tr("none", "parity");
}

} // namespace cli
