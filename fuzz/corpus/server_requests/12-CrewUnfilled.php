POST
/System/Blockbout/CrewUnfilled.php
application/x-www-form-urlencoded
Num=6