POST
/System/Blockbout/CrewSearch.php
application/x-www-form-urlencoded
InviteCode=ABCDEF