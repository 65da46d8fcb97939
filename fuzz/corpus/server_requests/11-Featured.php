GET
/System/Blockbout/Featured.php

