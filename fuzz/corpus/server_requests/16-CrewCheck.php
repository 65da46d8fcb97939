POST
/System/Blockbout/CrewCheck.php
application/x-www-form-urlencoded
DeviceID=dev.Lead