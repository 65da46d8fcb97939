POST
/System/Blockbout/Matchmaking.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&BuildTable=1