POST
/System/Blockbout/GetMessages.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&CrewID=1&LastMID=0&scra=7dc211ab1e5524dfd195db12a71f649c